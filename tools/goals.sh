#!/bin/sh
# A goal on make's command line that is no command: the check of every goal
# says so (lib.sh).
set -eu
. "$(dirname "$0")/lib.sh"
check_goals
