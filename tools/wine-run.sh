#!/bin/sh
# Runs a Windows program under Wine in a given private prefix, creating the
# prefix on first use. Exits with the program's status.
# Wine's GUI programs do not end on SIGINT: on SIGINT, SIGTERM or SIGHUP
# this ends the program itself, and the prefix's Wine processes with it (a
# prefix that was being created is removed, for the next run to make anew),
# then ends by the same signal, silently: the command that started it says so.
# Usage: wine-run.sh [--fixed-serial] PREFIX PROGRAM [ARGS...]
#   --fixed-serial  a new prefix gives C: the volume serial 10, so that
#                   device identifiers in tests are known answers
set -eu

tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/interruptible.sh"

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

# Written before a new prefix is made, removed once it is whole: a creation
# that was cut short is started again from nothing. It holds the process id
# of the runner that makes it.
unfinished=$prefix.creating
creating=false

# Whether the command has ended; one that has but was not waited for yet
# lingers as a zombie.
child_ended() {
    case $(ps -o stat= -p "$child" 2>/dev/null) in
        "" | Z*) return 0 ;;
    esac
    return 1
}
# Waits up to two seconds for the command to end.
child_ends_soon() {
    tenths=20
    until child_ended; do
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}

# A creation of ours is ended whole, server and all, and removed; a runner
# that only waited for another's creation ends alone. A program is asked to
# end (Wine ends a process on SIGTERM) and killed when it does not within
# two seconds. The prefix's own processes (services, explorer, the server)
# wind down once no program is left, in about two seconds; a prefix still
# running after three is ended.
stop_child() {
    if $creating; then
        kill -KILL -"$child" 2>/dev/null || true
        [ "$(cat "$unfinished" 2>/dev/null)" = "$$" ] || return 0
        wineserver -k 2>/dev/null || true
        # A server that a killed process was still starting.
        sleep 0.5
        wineserver -k 2>/dev/null || true
        rm -rf "$prefix" "$unfinished"
        return 0
    fi
    kill -TERM -"$child" 2>/dev/null || true
    child_ends_soon || kill -KILL -"$child" 2>/dev/null || true
    timeout 3 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
}

if [ ! -f "$prefix/system.reg" ] || [ -e "$unfinished" ]; then
    echo "Creating the Wine prefix $prefix (once; about 10 s)." >&2
    mkdir -p "$(dirname "$prefix")"
    # Several runners may start at once; only one creates the prefix. Wine
    # reads the serial of C: from drive_c/.windows-serial when it starts.
    creating=true
    in_background env FIXED_SERIAL="$fixed_serial" CREATOR=$$ UNFINISHED="$unfinished" \
        flock "$prefix.lock" sh -c '
        [ -f "$WINEPREFIX/system.reg" ] && [ ! -e "$UNFINISHED" ] && exit
        # Only what a creation cut short left: a folder that none made stays.
        [ ! -e "$UNFINISHED" ] || rm -rf "$WINEPREFIX"
        printf "%s\n" "$CREATOR" >"$UNFINISHED"
        {
            wineboot -i && wineserver -w &&
            if $FIXED_SERIAL; then printf "0000000a\n" > "$WINEPREFIX/drive_c/.windows-serial"; fi
        } >/dev/null 2>&1 && rm "$UNFINISHED"'
    creating=false
fi

in_background wine "$@"
