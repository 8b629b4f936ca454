#!/bin/sh
# Runs a Windows program under Wine in a given private prefix, creating the
# prefix on first use.
# Usage: wine-run.sh [--fixed-serial] PREFIX PROGRAM [ARGS...]
#   --fixed-serial  a new prefix gives C: the volume serial 10, so that
#                   device identifiers in tests are known answers
set -eu

fixed_serial=false
if [ "$1" = "--fixed-serial" ]; then
    fixed_serial=true
    shift
fi
# Wine takes absolute prefixes only.
case $1 in
    /*) prefix=$1 ;;
    *) prefix=$(pwd)/$1 ;;
esac
shift

WINEPREFIX=$prefix
WINEDEBUG=-all
# Keeps Wine from offering to install wine-mono and wine-gecko.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

if [ ! -f "$prefix/system.reg" ]; then
    echo "Creating the Wine prefix $prefix (once; about 10 s)." >&2
    mkdir -p "$(dirname "$prefix")"
    # Several runners may start at once; only one creates the prefix. Wine
    # reads the serial of C: from drive_c/.windows-serial when it starts.
    FIXED_SERIAL=$fixed_serial flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || {
        wineboot -i && wineserver -w &&
        if $FIXED_SERIAL; then printf "0000000a\n" > "$WINEPREFIX/drive_c/.windows-serial"; fi
    } >/dev/null 2>&1'
fi

exec wine "$@"
