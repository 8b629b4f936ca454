#!/bin/sh
# Runs a command on an Xvfb screen of its own, in a Wine session of PREFIX
# that starts with the screen and ends before it goes: Wine can only open
# windows in a session started with the display, and a Wine process that
# outlives its X server prints "XIO: fatal IO error" and "X connection to
# ... broken". Exits with the command's status.
# Usage: xvfb-session.sh PREFIX COMMAND [ARGS...]
set -eu

prefix=$1
shift
# Large enough for the launcher's window at 175 %: Wine keeps windows within
# the screen, so a smaller one would shrink it.
screen=3840x2160x24
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
# The command has ended, so nothing is lost by ending its session at once;
# waiting for it to wind down costs about two seconds under Xvfb.
exec xvfb-run -a -s "-screen 0 $screen" sh -c '
    status=0
    "$@" || status=$?
    WINEPREFIX=$0 wineserver -k 2>/dev/null || true
    exit $status' "$prefix" "$@"
