#!/bin/sh
# Runs a Windows program under Wine in a given private prefix, creating the
# prefix on first use, and becomes the program: its status is this script's.
# It holds no traps: the session that runs it (session.sh) ends it on Ctrl-C,
# with the prefix's Wine processes and a creation cut short.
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

# PREFIX.creating is written before a new prefix is made and removed once it
# is whole: a creation that was cut short is started again from nothing. It
# holds the process id of the runner that makes it; Wine's messages go to
# PREFIX.creating.log, kept when the creation fails. Several runners may start
# at once; the lock on the prefix's folder lets one create it, and leaves no
# file behind. Wine reads the serial of C: from drive_c/.windows-serial.
if [ ! -f "$prefix/system.reg" ] || [ -e "$prefix.creating" ]; then
    echo "Creating the Wine prefix $prefix (once; 8 to 20 s)." >&2
    mkdir -p "$(dirname "$prefix")"
    # shellcheck disable=SC2016 # the inner shell expands them
    env FIXED_SERIAL="$fixed_serial" CREATOR=$$ flock "$(dirname "$prefix")" sh -c '
        [ -f "$WINEPREFIX/system.reg" ] && [ ! -e "$WINEPREFIX.creating" ] && exit
        # Only what a creation cut short left: a folder that none made stays.
        [ ! -e "$WINEPREFIX.creating" ] || rm -rf "$WINEPREFIX"
        printf "%s\n" "$CREATOR" >"$WINEPREFIX.creating"
        {
            wineboot -i && wineserver -w &&
            if $FIXED_SERIAL; then printf "0000000a\n" > "$WINEPREFIX/drive_c/.windows-serial"; fi
        } >"$WINEPREFIX.creating.log" 2>&1 && rm "$WINEPREFIX.creating" "$WINEPREFIX.creating.log"' ||
        { echo "wine-run: cannot create the Wine prefix $prefix (wineboot failed; Wine's messages are in $prefix.creating.log); the next run tries again" >&2; exit 1; }
fi

exec wine "$@"
