#!/bin/sh
# Seals a plain file into an encrypted package with a given key, in the run
# command's Wine prefix: a demonstration tool for making test packages.
# Paths may be Linux or Windows paths; messages show them as given. The
# sealer checks them itself, through Wine, which finds Windows names in any
# letter case.
# Usage: seal-package.sh BUILD_DIR KEY_HEX PLAIN_FILE PACKAGE_FILE
set -eu

build=$(cd "$1" && pwd)
shift
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-paths.sh"

if [ $# -ne 3 ] || [ -z "$1" ] || [ -z "$2" ] || [ -z "$3" ]; then
    echo "usage: make seal KEY=HEX IN=PLAIN_FILE OUT=PACKAGE_FILE  (KEY: 64 hex digits, 32 bytes)" >&2
    exit 2
fi
exec "$tools/wine-run.sh" "$run_prefix" "$build/bin/seal_package.exe" "$1" \
    "$(windows_path "$2")" "$(windows_path "$3")" "$2" "$3"
