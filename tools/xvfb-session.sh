#!/bin/sh
# Runs a command on an Xvfb screen of its own, in a Wine session of PREFIX
# that starts with the screen and ends before it goes: Wine can only open
# windows in a session started with the display, and a Wine process that
# outlives its X server prints "XIO: fatal IO error" and "X connection to
# ... broken". Exits with the command's status.
# Interrupted (SIGINT, SIGTERM, SIGHUP), it has the command end, then ends
# what is left of the prefix's Wine processes, then the screen, which runs
# in a session of its own so that Ctrl-C does not end it first; then it ends
# by the same signal, with --name NAME after saying so on one line.
# Usage: xvfb-session.sh [--name NAME] PREFIX COMMAND [ARGS...]
set -eu

name=""
if [ "$1" = --name ]; then
    name=$2
    shift 2
fi
prefix=$1
shift
# Large enough for the launcher's window at 175 %: Wine keeps windows within
# the screen, so a smaller one would shrink it.
screen=3840x2160x24

tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/interruptible.sh"

session=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-session.XXXXXX")
xvfb=""
# The command has ended, so nothing is lost by ending its Wine session at
# once; waiting for it to wind down costs about two seconds under Xvfb.
end_session() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$session"
}
when_interrupted() {
    end_session
    [ -z "$name" ] || printf '%s: interrupted; its Wine programs and their Xvfb screen were ended\n' "$name" >&2
}

WINEPREFIX=$prefix wineserver -k 2>/dev/null || true

# Xvfb takes the first free display and writes its number once it accepts
# connections; only clients that hold the session's cookie may connect (the
# server takes the cookie from the file whatever display it is written for).
cookie=$(mcookie)
XAUTHORITY=$session/Xauthority
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
mkfifo "$session/display"
setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" \
    3>"$session/display" 2>"$session/xvfb.log" &
xvfb=$!
display=""
read -r display <"$session/display" || true
if [ -z "$display" ]; then
    printf 'xvfb-session: Xvfb did not start: %s\n' "$(tail -n 1 "$session/xvfb.log")" >&2
    end_session
    exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
DISPLAY=:$display
export DISPLAY XAUTHORITY

status=0
in_background "$@" || status=$?
end_session
exit "$status"
