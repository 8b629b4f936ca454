#!/bin/sh
# The build's checks of the disk it builds on, as a user meets them: a build
# folder on a disk with too little room, in a read-only folder or inside a
# read-only clone gets one line before anything is built; a disk that runs
# full during a build (a small project of the test's own, built by the
# build's own step) gets one line that names it and the folder, and none of
# the failed steps' output. The disks are small tmpfs mounts: without root,
# which mounting needs, the test says so and passes.
# Usage: build_disk_test.sh SOURCE_DIR
set -u
. "$(dirname "$0")/verdicts.sh"
root=$(cd "$1" && pwd) || exit 1
unset MAKEFLAGS MFLAGS MAKELEVEL
work=$(mktemp -d)
cleanup() {
    findmnt -lno TARGET | grep "^$work/" | sort -r | while IFS= read -r mount; do umount "$mount"; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
mkdir small
if ! mount -t tmpfs -o size=8m tmpfs small 2>/dev/null; then
    echo "skipped: mounting a small disk needs root"
    exit 0
fi

run_make() {
    status=0
    make --no-print-directory "$@" >out 2>err || status=$?
}
# make's own last line aside, the one line of the standard error.
said() { [ "$(grep -v '^make: \*\*\*' err)" = "$1" ]; }

run_make -f "$root/Makefile" build BUILD="$work/small/build"
[ "$status" -ne 0 ] && [ ! -s out ] && [ ! -e small/build ] &&
    said "build: only 8 MiB free on the disk of $work/small/build, and this needs about 512 MiB: free some space there, or pick another folder with BUILD=folder"
verdict "a disk with too little room"

mkdir readonly && mount -t tmpfs -o size=1m,ro tmpfs readonly
run_make -f "$root/Makefile" build BUILD="$work/readonly/build"
[ "$status" -ne 0 ] && [ ! -s out ] &&
    said "build: cannot build in $work/readonly/build: the folder $work/readonly is on a read-only file system; pick another folder with BUILD=folder"
verdict "a read-only folder"

# The clone's build folder lies in it, whether one was built there or not.
mkdir clone && mount --bind "$root" clone && mount -o remount,bind,ro clone
run_make -f "$work/clone/Makefile" build
[ "$status" -ne 0 ] && [ ! -s out ] &&
    grep -v '^make: \*\*\*' err | grep -qx "build: cannot build in $work/clone/build: the folder $work/clone\(/build\)\? is on a read-only file system; pick another folder with BUILD=folder"
verdict "a read-only clone"

# Four steps that each write 600 KB onto a 1 MiB disk, and say forty lines
# when they fail.
mkdir full project && mount -t tmpfs -o size=1m tmpfs full
cat >project/CMakeLists.txt <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(full_disk NONE)
foreach(part RANGE 1 4)
  add_custom_command(OUTPUT part${part}
    COMMAND sh -c "head -c 600000 /dev/zero >part${part} || { seq 40; exit 1; }" VERBATIM)
  list(APPEND parts part${part})
endforeach()
add_custom_target(parts ALL DEPENDS ${parts})
PROJECT
cmake -G Ninja -S project -B full/build >/dev/null
status=0
"$root/tools/build-targets.sh" "$work/full/build" >out 2>err || status=$?
[ "$status" -ne 0 ] && ! grep -q "FAILED\|^40$" out err &&
    said "build: No space left on device in $work/full/build: free some space there, or pick another folder with BUILD=folder"
verdict "a disk that runs full during the build"

verdicts
