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

# The build's status comes out through descriptor 3, its output through the
# filter to descriptor 4, the standard output.
exec 4>&1
status=$({ {
    cmake --build "$build" -j"$(nproc)" ${1+--target} "$@" -- --no-print-directory 3>&- 4>&- &&
        echo 0 >&3 || echo $? >&3
} | { grep -Ev --line-buffered "$up_to_date" >&4 || true; }; } 3>&1)
exit "$status"
