#!/bin/sh
# Checks every shell script of the sources with shellcheck, with the settings
# in .shellcheckrc: the files named *.sh and those without an extension that
# start with a #! line of sh or bash. Build folders (those that hold a
# CMakeCache.txt, wherever they lie) and git's own folder are left out.
# Usage: check-scripts.sh [SOURCE_DIR]
set -eu
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "$root" \( -name .git -o -type d -exec test -e '{}/CMakeCache.txt' \; \) -prune -o -type f \
    \( -name '*.sh' -print -o ! -name '*.*' -exec awk 'FNR == 1 && /^#!\/bin\/(ba)?sh/ { print FILENAME } { nextfile }' {} + \) |
    sort >"$list"
[ -s "$list" ] || { echo "check-scripts: no shell scripts in $root" >&2; exit 1; }
# Sourced files are found from the script's folder, or from the top.
cd "$root"
xargs -d '\n' shellcheck <"$list"
echo "shellcheck: $(wc -l <"$list") scripts, no findings"
