#!/bin/sh
# make test's runner on a CTest project of the test's own, its three tests
# run at once: a test's step line reaches the screen while the test still
# runs, a test that prints nothing is named once all has been quiet for the
# quiet time, though tests started and ended after it, a failing test's
# output follows its line, and the runner ends with CTest's status.
# Each of the first two tests waits, up to 20 s, for a file that the reader of
# the runner's output makes only once it has seen what the test waits for: a
# runner that shows it only when the test has ended fails them.
# Usage: test_runner_test.sh RUNNER
set -eu
runner=$1
fail() {
    echo "test_runner: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/wait.sh" <<'EOF'
i=0
while [ ! -e "$1" ]; do
    [ "$i" -lt 200 ] || exit 1
    sleep 0.1
    i=$((i + 1))
done
EOF
cat >"$work/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(runner_test NONE)
enable_testing()
add_test(NAME steps COMMAND sh -c "echo 'steps: the first step' >>\"\\\$VANTORLEX_TEST_PROGRESS\" && sh $work/wait.sh $work/saw-step")
add_test(NAME quiet COMMAND sh $work/wait.sh $work/saw-quiet)
add_test(NAME fails COMMAND sh -c "echo 'the failure in its own words'; exit 3")
EOF
cmake -S "$work" -B "$work/build" >/dev/null

# The reader runs beside the runner, on its output as it comes.
: >"$work/seen"
{ VANTORLEX_TEST_QUIET_SECONDS=1 "$runner" "$work/build" -j3 2>&1 || echo "status $?"; } |
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$work/seen"
        case $line in
            "steps: the first step") touch "$work/saw-step" ;;
            *"quiet is still running: "*" so far") touch "$work/saw-quiet" ;;
        esac
    done
seen=$(cat "$work/seen")

printf '%s\n' "$seen" | grep -q "Test #1: steps .*Passed" ||
    fail "the step line did not show while the test ran: $seen"
printf '%s\n' "$seen" | grep -q "Test #2: quiet .*Passed" ||
    fail "a quiet test was not named while it ran: $seen"
step_line=$(printf '%s\n' "$seen" | grep -n '^steps: the first step$' | cut -d: -f1)
passed_line=$(printf '%s\n' "$seen" | grep -n 'Test #1: steps' | cut -d: -f1)
[ "$step_line" -lt "$passed_line" ] || fail "the step line came after the test's end: $seen"
printf '%s\n' "$seen" | grep -A1 'Test #3: fails .*Failed' | grep -q '^the failure in its own words$' ||
    fail "a failing test's output does not follow its line: $seen"
[ "$(printf '%s\n' "$seen" | tail -n 1)" = "status 8" ] ||
    fail "the runner did not end with CTest's status for a failed test, 8: $seen"
