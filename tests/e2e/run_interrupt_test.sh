#!/bin/sh
# Ctrl-C on make run as a terminal sends it: SIGINT to make's whole process
# group, once the launcher's window is up, and while a scripted run under
# Xvfb writes its replies. Within a few seconds make has ended, non-zero,
# with one line that says the run was interrupted, and no process that the
# run started is left; the next run works. A session interrupted while Wine
# makes a prefix leaves nothing of it; make test's session, interrupted while
# a test has mounted its small disk, unmounts it.
# Usage: run_interrupt_test.sh SOURCE_DIR BUILD_DIR
# It needs an X display for the window (CTest runs it under tools/wine-test.sh
# --command, on a screen of its own). Each check's conditions end in a
# verdict, so a failed one must not end the test: no set -e.
set -u

root=$(cd "$1" && pwd) && build=$(cd "$2" && pwd) || exit 1
[ -n "${DISPLAY:-}" ] || { echo "no X display: run this under tools/wine-test.sh --command"; exit 1; }
display=$DISPLAY
unset DISPLAY MAKEFLAGS MFLAGS MAKELEVEL
# A run prefix of the test's own: one case makes it anew, as a copy of the
# build's template.
prefix=$build/run_interrupt_test/wineprefix
VANTORLEX_WINEPREFIX=$prefix
export VANTORLEX_WINEPREFIX
work=$build/run_interrupt_test/work
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# How long the run may take to end after Ctrl-C: "a few seconds".
limit_seconds=8

failures=0
fail() {
    printf 'FAIL: %s: %s\n' "$case_name" "$1"
    sed 's/^/  out: /' out
    sed 's/^/  err: /' err
    failures=$((failures + 1))
}

# Every process that the run starts inherits the environment, so a variable
# of the case's own marks them all, the Wine programs and Xvfb included. The
# mark holds this run's own token: another clone's test, running the same
# cases at the same time, carries marks of its own.
run_token=$$-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')
mark() { printf '%s %s' "$run_token" "$case_name"; }
marked() {
    grep -lzxF "VANTORLEX_TEST_RUN=$(mark)" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
marked_command_lines() {
    for pid in $(marked); do
        { tr '\0' ' ' <"/proc/$pid/cmdline" && echo; } 2>/dev/null
    done
}

# perl -e "$own_group" COMMAND: the command in a process group of its own, as
# a shell starts a command in the foreground, with SIGINT as a terminal leaves
# it; started in the background, $! is the group.
# shellcheck disable=SC2016 # perl's own variables
own_group='$SIG{INT} = "DEFAULT"; setpgrp(0, 0); exec @ARGV or die "cannot run $ARGV[0]: $!\n"'

# make run in a group of its own; with the display or without one. Output to
# out and err.
start_run() { # with-display|without-display MAKE_ARGUMENTS...
    run_display=""
    [ "$1" = without-display ] || run_display=$display
    shift
    perl -e "$own_group" env ${run_display:+DISPLAY=$run_display} VANTORLEX_TEST_RUN="$(mark)" \
        make --no-print-directory -f "$root/Makefile" BUILD="$build" run "$@" >out 2>err &
    group=$!
}

# Polls CONDITION for up to SECONDS.
within() { # SECONDS CONDITION...
    tenths=$(($1 * 10))
    shift
    until "$@"; do
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
        tenths=$((tenths - 1))
    done
}
window_is_up() {
    DISPLAY=$display xwininfo -name vantorlex_launcher 2>/dev/null | grep -q IsViewable
}
# Wine's own GUI programs are up: those that do not end on SIGINT.
prefix_is_being_made() {
    marked_command_lines >processes
    grep -q wineboot processes && grep -q 'explorer\.exe' processes
}
replies_are_coming() {
    [ -s long-replies.jsonl ]
}
run_is_gone() {
    [ -z "$(marked)" ]
}

# The one line of an interrupted run.
said="run: interrupted; the launcher and the Wine processes of the run were ended"

# Ctrl-C once CONDITION holds, then the verdicts. Whatever is left after a
# failed case is ended here, so that the next case starts clean.
interrupt_when() { # CONDITION
    if ! within 120 "$@"; then
        fail "$* never held; running then: $(marked_command_lines | cut -c1-100 | tr '\n' ';')"
    else
        kill -INT -"$group"
        problems=""
        within "$limit_seconds" run_is_gone ||
            problems="still running $limit_seconds s after Ctrl-C: $(marked_command_lines | cut -c1-80 | tr '\n' ';'); "
        for pid in $(marked); do kill -KILL "$pid" 2>/dev/null; done
        status=0
        wait "$group" || status=$?
        [ "$status" -ne 0 ] || problems="${problems}make exited with 0; "
        [ "$(grep ': interrupted' err)" = "$said" ] ||
            problems="${problems}not one line that says the run was interrupted"
        if [ -z "$problems" ]; then
            printf 'ok: %s\n' "$case_name"
        else
            fail "$problems"
        fi
    fi
    for pid in $(marked); do kill -KILL "$pid" 2>/dev/null; done
    WINEPREFIX=$prefix wineserver -k 2>/dev/null
    wait "$group" 2>/dev/null
}

# A run that must work, and its one reply.
printf '{"method": "getHardwareId"}\n' >one.jsonl
next_run_works() { # with-display|without-display
    start_run "$1" ARGS="--script one.jsonl --replies one-replies.jsonl"
    status=0
    wait "$group" || status=$?
    if [ "$status" -eq 0 ] && grep -q '^{"reply":"success","value":"[0-9a-f]\{64\}"' one-replies.jsonl; then
        printf 'ok: %s\n' "$case_name"
    else
        fail "make exited with $status; the reply: $(cat one-replies.jsonl 2>/dev/null)"
    fi
    rm -f one-replies.jsonl
}

# A script that runs for about a minute.
awk 'BEGIN { for (i = 0; i < 50000; i++) print "{\"method\": \"readToken\"}" }' >long.jsonl

# Ctrl-C while Wine makes a prefix, as make run and make test make the
# build's template on first use; here one of the test's own, which no other
# test uses: nothing of it is left.
case_name="interrupted while Wine makes a prefix"
made=$work/made/wineprefix
mkdir -p "$work/made"
said="run: interrupted"
perl -e "$own_group" env DISPLAY="$display" VANTORLEX_TEST_RUN="$(mark)" \
    "$root/tools/session.sh" --prefix "$made" --interrupted "$said" \
    "$root/tools/wine-run.sh" "$made" "$build/bin/seal_package.exe" >out 2>err &
group=$!
interrupt_when prefix_is_being_made
case_name="nothing is left of the prefix that Wine was making"
left=$(ls -A "$work/made")
if [ -z "$left" ]; then
    printf 'ok: %s\n' "$case_name"
else
    fail "left in $work/made: $(printf '%s' "$left" | tr '\n' ' ')"
fi
said="run: interrupted; the launcher and the Wine processes of the run were ended"

rm -rf "$prefix" "$prefix.creating"
case_name="the next run, which makes the run prefix"
next_run_works with-display

case_name="interrupted with the window up, which the run said"
start_run with-display
window_is_said() {
    window_is_up && grep -qx "The launcher's window is open: close it, or press Ctrl-C here, to end the run." out
}
interrupt_when window_is_said

case_name="interrupted while a scripted run writes replies under Xvfb"
start_run without-display ARGS="--script long.jsonl --replies long-replies.jsonl"
interrupt_when replies_are_coming

case_name="the next run under Xvfb"
next_run_works without-display

# Ctrl-C while a scripted run decrypts: the new file beside the destination
# is marked for deletion, and the Wine server that removes it once the
# launcher is gone must not be ended before it has.
case_name="interrupted while a scripted run decrypts a package"
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
head -c 67108864 /dev/urandom >plain.bin
# Windows paths through Z:, written as JSON strings.
json_path() { printf 'Z:%s' "$1" | sed 's/\\/\\\\/g; s,/,\\\\,g; s/"/\\"/g'; }
if make --no-print-directory -f "$root/Makefile" BUILD="$build" seal KEY="$key" \
    IN="$work/plain.bin" OUT="$work/big.vxpkg" >out 2>err; then
    rm plain.bin
    call="{\"method\": \"decryptPackage\", \"args\": {\"source\": \"$(json_path "$work/big.vxpkg")\", \"destination\": \"$(json_path "$work/plain.out")\", \"key\": {\"\$bytes\": \"$key\"}}}"
    # awk reads its environment as it stands, a -v value with escapes.
    CALL=$call awk 'BEGIN { for (i = 0; i < 400; i++) print ENVIRON["CALL"] }' >decrypting.jsonl
    beside() { find . -maxdepth 1 -name 'plain.out.decrypting-*' "$@" -printf '%f %s bytes;'; }
    decrypting() { [ -n "$(beside -size +0)" ]; }
    start_run without-display ARGS="--script decrypting.jsonl --replies decrypting-replies.jsonl"
    interrupt_when decrypting
    case_name="no plain file is left beside the destination"
    if [ -n "$(beside)" ]; then
        fail "left beside: $(beside)"
    else
        printf 'ok: %s\n' "$case_name"
    fi
    rm -f plain.out plain.out.decrypting-* big.vxpkg
else
    fail "make seal failed: $(cat err)"
fi
said="run: interrupted; the launcher and the Wine processes of the run were ended"

# make test's session while a test has its small disk mounted: unmounted,
# in a build folder whose name holds a space, as findmnt's raw output would
# not name it.
case_name="interrupted while a test's small disk is mounted"
tests_build=$work/"tests build"
mkdir -p "$tests_build"
said="test: interrupted"
# shellcheck disable=SC2016 # the inner shell's arguments
perl -e "$own_group" env VANTORLEX_TEST_RUN="$(mark)" \
    "$root/tools/session.sh" --mounts-in "$tests_build" --interrupted "$said" \
    sh -c 'sh "$1" mount "$2" && touch "$2/mounted" && exec sleep 600' \
    sh "$root/tests/support/small_disk.sh" "$tests_build/small_disk" >out 2>err &
group=$!
disk_is_mounted() { [ -e "$tests_build/small_disk/mounted" ]; }
if within 20 disk_is_mounted; then
    interrupt_when disk_is_mounted
    ! mountpoint -q "$tests_build/small_disk" || fail "the small disk is still mounted"
else
    echo "skipped: $case_name (mounting the small disk needs root): $(cat out)"
    kill -TERM -"$group" 2>/dev/null
    wait "$group" 2>/dev/null
fi

[ "$failures" -eq 0 ] || { printf '%s checks failed\n' "$failures"; exit 1; }
echo "all checks passed"
