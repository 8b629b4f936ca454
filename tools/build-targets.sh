#!/bin/bash
# Builds targets of a build folder configured for Ninja, all of them without
# any. Ninja's own lines pass, but CMake's status lines ("-- ..."), its
# progress on a terminal as one status line that each step overwrites. A failed step's output is shown once Ninja has
# stopped, unless the disk ran full on the way: a full disk fails every step
# after it, compilers with crash dumps of their own, so one line names it and
# where. Exits with Ninja's status.
# Usage: build-targets.sh [--quiet] BUILD [TARGET...]
#   --quiet  says nothing when nothing is to do
set -euo pipefail

quiet=0
if [ "$1" = --quiet ]; then
    quiet=1
    shift
fi
build=$1
shift
width=0
if [ -t 1 ]; then
    width=$(stty size <&1 2>/dev/null | cut -d' ' -f2) || width=80
fi

# Ctrl-C reaches Ninja, which stops and says so: the filter must live to
# pass that on. mawk (Debian's awk, required) reads a pipe line by line only
# when interactive. Two commands in one build folder (a test that runs make,
# say) build one after the other: Ninja's logs are one writer's. A build with
# nothing to do takes well under the 2 s that pass before one says it waits.
status=0
(cd "$build" && {
    flock -w 2 9 || {
        echo "build: another build runs in $build; this one waits for it"
        flock 9
    }
    exec ninja -j"$(nproc)" "$@"
} 9<.) 2>&1 | (trap '' INT; exec mawk -W interactive -v quiet="$quiet" -v width="$width" '
    function clear() { if (shown) printf "\r\033[K"; shown = 0 }
    function progress(line) {
        if (!width) { print line; fflush(); return }
        if (length(line) >= width) line = substr(line, 1, width - 25) "..." substr(line, length(line) - 20)
        clear(); printf "%s", line; fflush(); shown = 1
    }
    /^\[[0-9]+\/[0-9]+\] / { failing = 0; progress($0); next }
    /^FAILED: / { failing = 1 }
    failing || /^ninja: (error|build stopped|fatal)/ {
        held[n++] = $0
        if (/No space left on device/) full = 1
        next
    }
    /No space left on device/ { full = 1 }
    quiet && /^ninja: no work to do\.$/ { next }
    # CMake configuring itself again, or the fuzz target'"'"'s build.
    /^-- / { next }
    { clear(); print; fflush() }
    END {
        if (shown) print ""
        if (full) exit 3
        for (i = 0; i < n; i++) print held[i]
    }') || status=$?
[ "$status" -eq 3 ] || exit "$status"

# The disk that ran full: the build folder's, or that of the compilers'
# temporary files.
. "$(dirname "$0")/disk.sh"
temporary=${TMPDIR:-/tmp}
if [ "$(free_mib "$temporary")" -lt "$(free_mib "$build")" ]; then
    echo "build: No space left on device in $temporary, where the compilers write their temporary files: free some space there, or set TMPDIR to a folder on another disk" >&2
else
    echo "build: No space left on device in $build: free some space there, or pick another folder with BUILD=folder" >&2
fi
exit 1
