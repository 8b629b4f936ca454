#!/bin/sh
# shellcheck disable=SC2317 # the traps call what ends the run
# Runs a command as one run that Ctrl-C ends whole: this script holds the
# traps, and the scripts under it run their command (a test's own runner,
# wine-test.sh, ends what it started too, for a Ctrl-C at ctest). The command
# runs in a process group of its own, which a terminal's Ctrl-C does not
# reach (Wine's GUI programs do not end on SIGINT). Interrupted (SIGINT,
# SIGTERM, SIGHUP), this ends the command, every process the run started
# (each carries its mark in the environment; a run inside it ends its own
# first), the Wine servers among them, and removes a prefix whose making was
# cut short; it unmounts what the run mounted, ends the Xvfb screen, says
# LINE and ends by the same signal.
# Usage: session.sh [--xvfb] [--prefix PREFIX] [--template TEMPLATE]
#                   [--mounts-in FOLDER] [--leftovers-in FOLDER]
#                   [--leftovers-if-interrupted FOLDER] [--interrupted LINE]
#                   COMMAND [ARGS...]
#   --xvfb       the command runs on an Xvfb screen of its own (xvfb.sh), in
#                a Wine session of the prefix that starts with the screen and
#                ends before it goes
#   --template   the prefix that PREFIX and the tests' prefixes copy, which
#                the run makes when it is missing (wine-prefix.sh): a making
#                that the run cut short is removed
#   --mounts-in  what is mounted in FOLDER is unmounted when the run ends (a
#                test's small disk, left mounted by a test that was ended)
#   --leftovers-in  FOLDER is removed when the run ends: where the tests
#                keep what they make for a run (their copies of the prefix),
#                which CTest, interrupted, kills outright
#   --leftovers-if-interrupted  FOLDER is removed when Ctrl-C ends the run:
#                what the command removes itself when it ends (the bench's
#                packages)
set -eu

tools=$(cd "$(dirname "$0")" && pwd)
with_xvfb=false prefix="" template="" mounts_in="" leftovers_in="" interrupted_leftovers="" line=""
while :; do
    case $1 in
        --xvfb) with_xvfb=true; shift ;;
        --prefix) prefix=$2; shift 2 ;;
        --template) template=$2; shift 2 ;;
        --mounts-in) mounts_in=$2; shift 2 ;;
        --leftovers-in) leftovers_in=$2; shift 2 ;;
        --leftovers-if-interrupted) interrupted_leftovers=$2; shift 2 ;;
        --interrupted) line=$2; shift 2 ;;
        *) break ;;
    esac
done

end_server() { [ -z "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; }
# A prefix is marked PREFIX.creating while it is made, under a lock that
# every process of the making holds (wine-prefix.sh): once the lock is free,
# a prefix still marked was cut short.
remove_unfinished() {
    for wine_prefix in "$prefix" "$template"; do
        [ -n "$wine_prefix" ] && [ -e "$wine_prefix.creating" ] || continue
        # shellcheck disable=SC2016 # the inner shell's argument
        flock -w 5 "$(dirname "$wine_prefix")" sh -c \
            '[ ! -e "$1.creating" ] || rm -rf "$1" "$1.creating" "$1.creating.log"' sh "$wine_prefix" || true
    done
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
is_wine_server() { case $(readlink "/proc/$1/exe" 2>/dev/null) in */wine/wineserver*) ;; *) return 1 ;; esac; }
# Everything but the Wine servers. A server closes the handles of a program
# that ended, and with them deletes the files marked for deletion (the new
# file beside a destination that a decryption had not finished): ended
# first, it would leave them.
signal_programs() {
    for pid in $(marked); do
        is_wine_server "$pid" || kill -"$1" "$pid" 2>/dev/null || true
    done
}
# Wine's programs, which need not end on a signal: one of Wine's driver
# hosts outlives both the signal and its server.
kill_wine_programs() {
    for pid in $(marked); do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
            */wine/wineserver*) ;;
            */wine/wine*) kill -KILL "$pid" 2>/dev/null || true ;;
        esac
    done
}
only_servers_left() {
    for pid in $(marked); do is_wine_server "$pid" || return 1; done
}
# Each server of the run, once its programs are gone, ends as it ends when
# idle: it saves its prefix's registry and lets go of what they held.
end_servers() {
    for pid in $(marked); do
        is_wine_server "$pid" || continue
        server_prefix=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p')
        if [ -n "$server_prefix" ]; then
            WINEPREFIX=$server_prefix wineserver -k 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
        else
            kill -TERM "$pid" 2>/dev/null || true
        fi
    done
}

interrupted() {
    trap '' INT TERM HUP
    # The signal came between starting the command and noting it.
    [ "$child" != starting ] || child=$!
    [ -z "$child" ] || kill -TERM -"$child" 2>/dev/null || true
    # The run's own Wine servers carry its mark, and another run's (in a
    # prefix that both use, or making the template) are that run's to end.
    signal_programs TERM
    kill_wine_programs
    # The scripts end what they started; then the servers, which then have
    # nothing left to wait for.
    tenths=30
    until only_servers_left || [ "$tenths" -eq 0 ]; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    end_servers
    tenths=20
    while [ -n "$(marked)" ] && [ "$tenths" -gt 0 ]; do
        sleep 0.1
        tenths=$((tenths - 1))
    done
    signal_marked KILL
    remove_unfinished
    unmount
    [ -z "$leftovers_in" ] || rm -rf "$leftovers_in"
    [ -z "$interrupted_leftovers" ] || rm -rf "$interrupted_leftovers"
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
[ -z "$leftovers_in" ] || rm -rf "$leftovers_in"
exit "$status"
