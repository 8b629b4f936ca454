#!/bin/bash
# Runs the launcher under Wine in PREFIX, inside the run's session
# (session.sh), and fails with one line that says why when it does not end
# well: an exit code other than 0, or a signal.
# Usage: run-launch.sh [--window] [--report SCRIPT_FILE REPLIES_FILE NAME show|count STAMP]
#                      PREFIX LAUNCHER [ARGS...]
#   --window  says once the window is open, and how to end the run
#   --report  then checks the replies (run-replies.sh after)
set -euo pipefail
VANTORLEX_VERB=run
. "$(dirname "$0")/lib.sh"

window=false report=()
while :; do
    case $1 in
        --window) window=true; shift ;;
        --report) report=("$2" "$3" "$4" "$5" "$6"); shift 6 ;;
        *) break ;;
    esac
done
prefix=$1
shift
# The prefix, when it is not made yet, is a copy of the build's template.
template=$(cached WINE_TEMPLATE)

window_is_open() { xwininfo -name vantorlex_launcher 2>/dev/null | grep -q IsViewable; }

# Nothing else is printed while the window is open: one line says that it is,
# or that it is slow to come.
status=0
if $window; then
    "$tools/wine-run.sh" --from "$template" "$prefix" "$@" &
    launcher=$!
    for ((tenths = 0; tenths < 300; tenths += 2)); do
        kill -0 "$launcher" 2>/dev/null || break
        if window_is_open; then
            echo "The launcher's window is open: close it, or press Ctrl-C here, to end the run."
            break
        fi
        sleep 0.2
    done
    [ "$tenths" -lt 300 ] ||
        say "the launcher has run for 30 s and shows no window yet; Ctrl-C here ends it"
    wait "$launcher" || status=$?
else
    "$tools/wine-run.sh" --from "$template" "$prefix" "$@" || status=$?
fi

# 0 after a normal close, 1 when the launcher failed, above 128 when a
# signal ended it.
if [ "$status" -gt 128 ] && signal=$(kill -l $((status - 128)) 2>/dev/null); then
    fail "the launcher was ended by the signal $signal (exit status $status)"
fi
[ "$status" -eq 0 ] || fail "the launcher ended with exit code $status (see its messages above)"
[ ${#report[@]} -eq 0 ] || exec "$tools/run-replies.sh" after "${report[@]}"
