#!/bin/sh
# Runs a Windows program under Wine in a given private prefix, creating the
# prefix on first use. Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
set -eu

prefix=$1
shift

WINEPREFIX=$prefix
WINEDEBUG=-all
# Keeps Wine from offering to install wine-mono and wine-gecko.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    # Several runners may start at once; only one creates the prefix. The
    # volume serial of C: is fixed (Wine reads it from this file), so that
    # device identifiers are known answers.
    flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || {
        wineboot -i && wineserver -w && printf "0000000a\n" > "$WINEPREFIX/drive_c/.windows-serial"
    } >/dev/null 2>&1'
fi

exec wine "$@"
