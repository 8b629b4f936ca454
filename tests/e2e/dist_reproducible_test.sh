#!/bin/sh
# The distribution archive is the same, byte for byte, wherever and whenever
# it is built: a copy of the sources in another folder, with its git
# metadata, is built there with another time zone and umask, and its archive
# compared with the build's. The entries and the programs' headers carry the
# commit's time.
# Only the archive's programs are built in the copy, in a build folder that
# WORK keeps from run to run: the first run compiles them all, a later one
# only what changed in the sources since. Each step is announced.
# Usage: dist_reproducible_test.sh SOURCE_DIR ARCHIVE WORK
set -eu
source_dir=$1 archive=$2 work=$3
name=$(basename "$archive")
fail() {
    echo "dist_reproducible: $*" >&2
    exit 1
}
# A step: in the test's output, and under make test on the screen at once.
step() {
    echo "dist_reproducible: $*"
    if [ -n "${VANTORLEX_TEST_PROGRESS-}" ]; then
        echo "dist_reproducible: $*" >>"$VANTORLEX_TEST_PROGRESS"
    fi
}

# The time the archive must carry, found as its documentation says.
if [ -n "${SOURCE_DATE_EPOCH-}" ]; then
    epoch=$SOURCE_DATE_EPOCH
elif [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source_dir" && pwd -P)" ]; then
    epoch=$(git -C "$source_dir" log -1 --format=%ct)
else
    epoch=315532800
fi
# A zip entry holds even seconds; zip rounds up.
entry_time=$(TZ=UTC date -d "@$((epoch + epoch % 2))" +%Y%m%d.%H%M%S)
entries=$(zipinfo -T "$archive" | awk '$1 ~ /^-/ { print $7, $8 }')
[ -n "$entries" ] || fail "no entries in $archive"
wrong=$(printf '%s\n' "$entries" | grep -v "^$entry_time ") || true
[ -z "$wrong" ] || fail "entries not dated $entry_time (the commit's time): $wrong"
when="$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC') ($epoch)"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$archive")
for program in "$unpacked"/*/*.exe "$unpacked"/*/*.dll; do
    header=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
    stamp=$(od -An -tu4 -j$((header + 8)) -N4 "$program" | tr -d ' ')
    [ "$stamp" = "$epoch" ] || fail "$(basename "$program") has the time stamp $stamp, not $epoch, $when"
done
step "entries and programs carry the commit's time, $when"

# The copy's sources are brought to the sources' content: a file that differs
# is written anew, so that its time is now and the build redoes what uses it
# (times alone could miss an edit made while this ran); the others keep their
# times, and a file gone from the sources goes from the copy. Any build folder
# inside the sources stays behind, whatever its name. The copy's path holds a
# space and a quote, which the build takes as data, in the sources' path and
# in its build folder's.
copy=$work/sources-copied/"to a longer folder, it's"
# Where an earlier version of this test kept its copy.
rm -rf "$work/sources-copied/to-a-longer-folder"
step "copying the sources to $copy"
incoming=$unpacked/incoming
mkdir -p "$incoming" "$copy"
tar -C "$source_dir" --exclude-tag-all=CMakeCache.txt -cf - . | tar -C "$incoming" -xf -
(cd "$incoming" && find . -type f) | while IFS= read -r file; do
    cmp -s "$incoming/$file" "$copy/$file" || {
        mkdir -p "$(dirname "$copy/$file")"
        cp "$incoming/$file" "$copy/$file"
    }
done
(cd "$copy" && find . -path ./build -prune -o -type f -print) | while IFS= read -r file; do
    [ -e "$incoming/$file" ] || rm -f "$copy/$file"
done

# The build's progress in steps of a tenth, and how many files it compiled
# (Ninja's lines: "[DONE/ALL] Building CXX object ...").
build_progress() {
    compiled=0 shown=0
    while IFS= read -r line; do
        case $line in
            \[*/*\]\ Building\ *)
                compiled=$((compiled + 1))
                done=${line#\[}
                done=${done%%/*}
                all=${line%%\]*}
                all=${all#*/}
                percent=$((done * 100 / all))
                tenth=$((percent - percent % 10))
                [ "$tenth" -le "$shown" ] || step "building: $tenth%"
                shown=$tenth
                ;;
        esac
    done
    step "built: $compiled files compiled"
}
# A copy configured by an earlier version of this test for make's generator
# is configured anew.
build_copy() {
    umask 077
    export TZ=Pacific/Kiritimati
    if ! grep -qsx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$copy/build/CMakeCache.txt"; then
        rm -rf "$copy/build"
        cmake -G Ninja -S "$copy" -B "$copy/build" || return
    fi
    cmake --build "$copy/build" -j"$(nproc)" --target dist
}
step "building the archive there, with TZ=Pacific/Kiritimati and umask 077"
log=$work/build.log
status=$unpacked/status
{ (build_copy) && echo 0 >"$status" || echo $? >"$status"; } 2>&1 | tee "$log" | build_progress
[ "$(cat "$status")" = 0 ] || {
    tail -n 20 "$log" >&2
    fail "the copy of the sources did not build; its log: $log"
}
other=$copy/build/$name
if cmp -s "$archive" "$other"; then
    step "the two archives are the same, byte for byte"
    exit 0
fi

# Which entries differ, for whoever hunts the cause.
mkdir "$unpacked/a" "$unpacked/b"
(cd "$unpacked/a" && cmake -E tar xf "$archive")
(cd "$unpacked/b" && cmake -E tar xf "$other")
(cd "$unpacked/a" && find . -type f | sort) | while read -r file; do
    cmp -s "$unpacked/a/$file" "$unpacked/b/$file" ||
        echo "dist_reproducible: $file differs: $(cmp -l "$unpacked/a/$file" "$unpacked/b/$file" 2>&1 | wc -l) bytes" >&2
done
zipinfo -v "$archive" | tail -n +2 >"$unpacked/a.txt"
zipinfo -v "$other" | tail -n +2 | diff "$unpacked/a.txt" - | sed -n '1,20p' >&2 || true
fail "the archive built in $copy differs from $archive"
