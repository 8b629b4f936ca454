#!/bin/sh
# shellcheck disable=SC2317 # the traps call what ends the run
# Runs a command as one run that Ctrl-C ends whole: this script alone holds
# the traps, and the scripts under it only run their command. The command
# runs in a process group of its own, which a terminal's Ctrl-C does not
# reach (Wine's GUI programs do not end on SIGINT). Interrupted (SIGINT,
# SIGTERM, SIGHUP), this ends the command, every process the run started
# (each carries its mark in the environment; a run inside it ends its own
# first), the Wine processes of its prefix, and a prefix whose creation was
# cut short, which the next run makes anew; it unmounts what the run mounted,
# ends the Xvfb screen, says LINE and ends by the same signal.
# Usage: session.sh [--xvfb] [--prefix PREFIX] [--mounts-in FOLDER]
#                   [--interrupted LINE] COMMAND [ARGS...]
#   --xvfb       the command runs on an Xvfb screen of its own (xvfb.sh), in
#                a Wine session of the prefix that starts with the screen and
#                ends before it goes
#   --mounts-in  what is mounted in FOLDER is unmounted when the run ends (a
#                test's small disk, left mounted by a test that was ended)
set -eu

tools=$(cd "$(dirname "$0")" && pwd)
with_xvfb=false prefix="" mounts_in="" line=""
while :; do
    case $1 in
        --xvfb) with_xvfb=true; shift ;;
        --prefix) prefix=$2; shift 2 ;;
        --mounts-in) mounts_in=$2; shift 2 ;;
        --interrupted) line=$2; shift 2 ;;
        *) break ;;
    esac
done

end_server() { [ -z "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; }
# Made by wine-run.sh, which notes its own process in PREFIX.creating until
# the prefix is whole: a creator that is gone was ended midway.
remove_unfinished() {
    creator=$(cat "$prefix.creating" 2>/dev/null) || return 0
    kill -0 "$creator" 2>/dev/null || rm -rf "$prefix" "$prefix.creating" "$prefix.creating.log"
}
unmount() {
    [ -n "$mounts_in" ] || return 0
    # The list output names a mount as it is; the raw one writes a space as \x20.
    findmnt -lno TARGET | while IFS= read -r mount; do
        case $mount in "$mounts_in"/*) umount -l "$mount" ;; esac
    done
}

# The processes that carry the run's mark (below): this process's id, which
# no live process shares, and a token of its own, which a process left by an
# earlier run whose id came round again does not carry.
run_mark=$$.$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')
marked() {
    env -u VANTORLEX_RUNS grep -lzF " $run_mark " /proc/[0-9]*/environ 2>/dev/null |
        while IFS= read -r file; do
            file=${file#/proc/}
            echo "${file%/environ}"
        done
}
signal_marked() { for pid in $(marked); do kill -"$1" "$pid" 2>/dev/null || true; done; }

interrupted() {
    trap '' INT TERM HUP
    # The signal came between starting the command and noting it.
    [ "$child" != starting ] || child=$!
    [ -z "$child" ] || kill -TERM -"$child" 2>/dev/null || true
    signal_marked TERM
    end_server
    tenths=50
    while [ -n "$(marked)" ] && [ "$tenths" -gt 0 ]; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    signal_marked KILL
    remove_unfinished
    unmount
    stop_xvfb
    [ -z "$line" ] || printf '%s\n' "$line" >&2
    trap - "$1"
    kill -"$1" $$
    # A signal ignored when this started cannot end it.
    case $1 in
        HUP) exit 129 ;;
        INT) exit 130 ;;
        *) exit 143 ;;
    esac
}
child=""
trap 'interrupted INT' INT
trap 'interrupted TERM' TERM
trap 'interrupted HUP' HUP

. "$tools/xvfb.sh"
if $with_xvfb; then
    end_server
    start_xvfb
fi
# Every process the run starts inherits this mark, the screen aside, which
# goes last; a run inside adds its own. What this script forks (not what it
# execs) keeps the environment it started with, unmarked.
VANTORLEX_RUNS="${VANTORLEX_RUNS-} $run_mark "
export VANTORLEX_RUNS

# setsid makes the group without a fork: a background command of a script is
# never a group leader already.
child=starting
setsid "$@" &
child=$!
status=0
wait "$child" || status=$?
child=""
# The command has ended, so nothing is lost by ending its Wine session at
# once; waiting for it to wind down costs about two seconds under Xvfb.
if $with_xvfb; then
    end_server
    stop_xvfb
fi
unmount
exit "$status"
