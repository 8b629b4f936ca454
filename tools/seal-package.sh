#!/bin/sh
# Seals a plain file into an encrypted package with a given key, in the run
# command's Wine prefix: a demonstration tool for making test packages.
# Paths may be Linux or Windows paths; messages show them as given (control
# characters as ?). The sealer checks them itself, through Wine, which finds
# Windows names in any letter case.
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

# A Linux name that Wine cannot reach as it is would reach another file or
# none; Windows paths are the sealer's to check, a backslash being theirs.
refuse_unreachable() { # WHAT PATH
    case $2 in
        [A-Za-z]:*) return 0 ;;
    esac
    reason=$(windows_unreachable "$2")
    [ -n "$reason" ] || return 0
    printf 'seal: cannot %s %s: %s, and the sealer runs under Wine\n' "$1" \
        "$(shown_name "$2")" "$reason" >&2
    exit 1
}
refuse_unreachable "read the plain file" "$2"
refuse_unreachable "write the package" "$3"

exec "$tools/wine-run.sh" "$run_prefix" "$build/bin/seal_package.exe" "$1" \
    "$(windows_path "$2")" "$(windows_path "$3")" "$2" "$3"
