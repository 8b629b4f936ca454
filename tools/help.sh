#!/bin/sh
# make help: the commands and the values they take, from the Makefile's list.
set -eu
. "$(dirname "$0")/lib.sh"

check() { :; }

main() {
    echo "Commands (README.md says more):"
    commands | awk -F '\t' '{
        printf "  %-17s %s\n", "make " $1, $2
        for (i = 3; i <= NF; i++) printf "  %-17s %s\n", "", $i
    }'
    echo "BUILD=folder picks another build folder (default build). Ctrl-C ends any of them."
}

verb_main "$@"
