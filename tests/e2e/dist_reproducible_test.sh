#!/bin/sh
# The distribution archive is the same, byte for byte, wherever and whenever
# it is built: a copy of the sources in another folder, with its git
# metadata, is configured and built there now, with another time zone and
# umask, and its archive compared with the build's. Only the shipped programs
# are built, not the tests: about a minute on two cores. The entries and the
# programs' headers carry the commit's time.
# Usage: dist_reproducible_test.sh SOURCE_DIR ARCHIVE
set -eu
source_dir=$1 archive=$2
name=$(basename "$archive")
fail() {
    echo "dist_reproducible: $*" >&2
    exit 1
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

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$archive")
for program in "$unpacked"/*/*.exe "$unpacked"/*/*.dll; do
    header=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
    stamp=$(od -An -tu4 -j$((header + 8)) -N4 "$program" | tr -d ' ')
    [ "$stamp" = "$epoch" ] || fail "$(basename "$program") has the time stamp $stamp, not $epoch"
done

# Any build folder inside the sources stays behind, whatever its name.
copy=$unpacked/sources-copied/to-a-longer-folder
mkdir -p "$copy"
tar -C "$source_dir" --exclude-tag-all=CMakeCache.txt -cf - . | tar -C "$copy" -xf -
(
    umask 077
    export TZ=Pacific/Kiritimati
    cmake -S "$copy" -B "$copy/build" >"$unpacked/build.log" 2>&1 &&
        cmake --build "$copy/build" -j"$(nproc)" --target dist >>"$unpacked/build.log" 2>&1
) || {
    tail -n 20 "$unpacked/build.log" >&2
    fail "the copy of the sources did not build"
}
other=$copy/build/$name
cmp -s "$archive" "$other" && exit 0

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
