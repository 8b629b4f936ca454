#!/bin/bash
# Runs the tests of a build folder with CTest, as make test does, and keeps
# the screen alive while they run. CTest shows a test's output only once it
# has ended (and only when it failed), so:
#   - a test script may write step lines to the file named by
#     VANTORLEX_TEST_PROGRESS, which appear at once, in order with CTest's;
#   - a test that has printed nothing for a while gets a line that names it
#     and says how long it has run.
# Works the same on a terminal and in a log. Exits with CTest's status.
# Usage: run-tests.sh BUILD [CTEST_ARGUMENTS...]
set -eu

build=$(cd "$1" && pwd)
shift
# A test quiet for this long is named (VANTORLEX_TEST_QUIET_SECONDS: the
# runner's own test shortens it).
quiet_seconds=${VANTORLEX_TEST_QUIET_SECONDS:-30}

mkdir -p "$build/Testing"
progress=$build/Testing/progress.txt
: >"$progress"
export VANTORLEX_TEST_PROGRESS=$progress

# "75 s" or "2 min 5 s".
duration() {
    if [ "$1" -lt 60 ]; then
        echo "$1 s"
    else
        echo "$(($1 / 60)) min $(($1 % 60)) s"
    fi
}

# Copies CTest's lines from the standard input to the standard output, the
# step lines of the progress file (descriptor 4) before each of them.
keep_alive() {
    local line test="" started=0 last_output=$SECONDS partial=""
    exec 4<"$progress"
    # A reader of a growing file: at its end a read fails, and reads on once
    # more is written. A line written in two pieces is held until it is whole.
    show_steps() {
        local step
        while IFS= read -r -u 4 step; do
            printf '%s\n' "$partial$step"
            partial=""
            last_output=$SECONDS
        done
        partial+=$step
    }
    while :; do
        if IFS= read -r -t 1 line; then
            show_steps
            printf '%s\n' "$line"
            last_output=$SECONDS
            if [[ $line =~ ^\ *Start\ +[0-9]+:\ (.+)$ ]]; then
                test=${BASH_REMATCH[1]}
                started=$SECONDS
            elif [[ $line =~ Test\ +#[0-9]+:\  ]]; then
                test=""
            fi
        elif [ $? -gt 128 ]; then
            show_steps
            if [ -n "$test" ] && [ $((SECONDS - last_output)) -ge "$quiet_seconds" ]; then
                printf '      %s is still running: %s so far\n' "$test" "$(duration $((SECONDS - started)))"
                last_output=$SECONDS
            fi
        else
            show_steps
            [ -z "$line" ] || printf '%s\n' "$line"
            break
        fi
    done
}

cd "$build"
ctest --output-on-failure "$@" 2>&1 | keep_alive
exit "${PIPESTATUS[0]}"
