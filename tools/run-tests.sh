#!/bin/bash
# Runs the tests of a build folder with CTest, as make test does, and keeps
# the screen alive while they run. CTest shows a test's output only once it
# has ended (and only when it failed), so:
#   - a test script may write step lines to the file named by
#     VANTORLEX_TEST_PROGRESS, which appear at once, in order with CTest's;
#   - when nothing has been shown for a while, each test still running gets
#     a line that names it and says how long it has run (CTest may run
#     several at once).
# Works the same on a terminal and in a log. Exits with CTest's status.
# Usage: run-tests.sh BUILD [CTEST_ARGUMENTS...]  (CTest runs from the
#        current folder, where it finds CMakePresets.json for a --preset)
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
    local line name last_output=$SECONDS partial=""
    # The tests running, in the order they started, and when each did.
    local running=() kept
    local -A started=()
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
            # What --test-dir makes CTest say first.
            [[ $line != "Internal ctest changing into directory: "* ]] || continue
            show_steps
            printf '%s\n' "$line"
            last_output=$SECONDS
            if [[ $line =~ ^\ *Start\ +[0-9]+:\ (.+)$ ]]; then
                name=${BASH_REMATCH[1]}
                running+=("$name")
                started[$name]=$SECONDS
            elif [[ $line =~ Test\ +#[0-9]+:\ ([A-Za-z0-9_]+)\  ]]; then
                kept=()
                for name in "${running[@]}"; do
                    [ "$name" = "${BASH_REMATCH[1]}" ] || kept+=("$name")
                done
                running=("${kept[@]}")
            fi
        elif [ $? -gt 128 ]; then
            show_steps
            if [ ${#running[@]} -gt 0 ] && [ $((SECONDS - last_output)) -ge "$quiet_seconds" ]; then
                for name in "${running[@]}"; do
                    printf '      %s is still running: %s so far\n' "$name" "$(duration $((SECONDS - started[$name])))"
                done
                last_output=$SECONDS
            fi
        else
            show_steps
            [ -z "$line" ] || printf '%s\n' "$line"
            break
        fi
    done
}

ctest --test-dir "$build" --output-on-failure "$@" 2>&1 | keep_alive
exit "${PIPESTATUS[0]}"
