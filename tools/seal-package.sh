#!/bin/sh
# Seals a plain file into an encrypted package with a given key, in the run
# command's Wine prefix: a demonstration tool for making test packages.
# Paths may be Linux or Windows paths.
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
key=$1 plain=$2 package=$3
[ -f "$(linux_path "$plain")" ] || { echo "seal: cannot read $plain" >&2; exit 1; }
if [ "$(linux_path "$plain")" -ef "$(linux_path "$package")" ]; then
    echo "seal: $package is the plain file itself; sealing into it would destroy it" >&2
    exit 1
fi

summary=$("$tools/wine-run.sh" "$run_prefix" "$build/bin/seal_package.exe" "$key" \
    "$(windows_path "$plain")" "$(windows_path "$package")")
# Windows ends the line with a carriage return too.
echo "Sealed $plain into $package: $(printf '%s' "$summary" | tr -d '\r')."
