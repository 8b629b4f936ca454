#!/bin/sh
# Builds targets of a configured build folder (all of them without any) and
# passes the build's output on without the lines that only say that a target
# is up to date, or that the bundle step ran (it runs on every build and
# copies only what changed): a build that changes nothing prints nothing, one
# that compiles shows its progress, and errors show as always. Exits with the
# build's status.
# Usage: build-targets.sh BUILD_DIR [TARGET...]
set -eu

build=$1
shift
up_to_date='^(\[ *[0-9]+%\] (Built target|Bundle in) |Consolidate compiler generated dependencies of target )'

# The makes of the build end their errors with lines of their own ("***");
# those are held back to the end of the build and dropped when it was
# interrupted, for Ctrl-C has every make say so, and the command that started
# this says it once. The filter ignores the interrupt to see the end.
make_lines() {
    (trap '' INT; exec awk '
        /^g?make(\[[0-9]+\])?: \*\*\* / {
            held[n++] = $0
            if (/\] Interrupt$|: wait: /) interrupted = 1
            next
        }
        { print; fflush() }
        END { if (!interrupted) for (i = 0; i < n; i++) print held[i] }')
}

# The build's status comes out through descriptor 3, its output through the
# filter to descriptor 4, the standard output, and its errors through
# make_lines to descriptor 5, the standard error.
exec 4>&1 5>&2
status=$({ { {
    cmake --build "$build" -j"$(nproc)" ${1+--target} "$@" -- --no-print-directory 3>&- 4>&- 5>&- 6>&- &&
        echo 0 >&3 || echo $? >&3
} 2>&1 1>&6 | make_lines >&5; } 6>&1 | { grep -Ev --line-buffered "$up_to_date" >&4 || true; }; } 3>&1)
exit "$status"
