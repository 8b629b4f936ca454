#!/bin/sh
# The sources' folder is data: copies of the sources in a folder whose path
# holds a space, and one whose path holds a quote, run the make commands,
# configure, compile their resource scripts and a source, and build nothing
# the second time; a path that the build cannot take, or one written to run
# commands, gets one line before any work and runs nothing.
# Usage: source_folder_test.sh SOURCE_DIR BUILD_DIR
set -u
. "$(dirname "$0")/verdicts.sh"

root=$(cd "$1" && pwd) && build=$(cd "$2" && pwd) || exit 1
work=$build/source_folder_test
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
unset MAKEFLAGS MFLAGS MAKELEVEL

# The sources as they are, uncommitted changes included, without their
# build folders (those that hold a CMakeCache.txt) and git's own folder.
copy_sources() { # FOLDER
    mkdir -p "$1" && tar -C "$root" --exclude-tag-all=CMakeCache.txt --exclude=./.git -cf - . | tar -C "$1" -xf -
}
# A command in FOLDER; its output, errors and status land in out, err and status.
run_in() { # FOLDER COMMAND...
    folder=$1
    shift
    status=0
    (cd "$folder" && "$@") >"$work/out" 2>"$work/err" || status=$?
}

# A space splits make's list of its makefiles; windres hands an unquoted path
# without a space to a shell, where a quote opens a string; Ninja ends a path
# at a quote in the files where compilers list the headers a step read.
for sources in "$work/sp ace/repo" "$work/it's/repo"; do
    copy_sources "$sources" || exit 1
    run_in "$sources" make help
    [ "$status" -eq 0 ] && [ "$(head -n 1 out)" = "Commands (README.md says more):" ]
    verdict "make help in $sources"
    run_in "$work" make --no-print-directory -f "$sources/Makefile" frobnicate
    [ "$status" -ne 0 ] && [ "$(grep -v '^make: \*\*\*' err)" = "make: there is no command called frobnicate; make help lists them" ]
    verdict "a command that does not exist, from another folder, in $sources"

    run_in "$sources" cmake -G Ninja -S . -B build
    [ "$status" -eq 0 ]
    verdict "a configure in $sources"
    run_in "$sources" cmake --build build --target app_resources version_resource text_support \
        clang_check/text/hex.cpp.checked
    [ "$status" -eq 0 ]
    verdict "resource scripts and a source compiled, and the source checked by clang, in $sources"
    run_in "$sources" cmake --build build --target app_resources version_resource text_support \
        clang_check/text/hex.cpp.checked
    [ "$status" -eq 0 ] && [ "$(cat out)" = "ninja: no work to do." ]
    verdict "the second build in $sources does nothing"
done

# From a build folder outside them, sources whose path holds a quote would
# compile everything in every build: refused, nothing made.
run_in "$work" make --no-print-directory -f "$work/it's/repo/Makefile" build BUILD="$work/outside"
[ "$status" -ne 0 ] && [ ! -e "$work/outside" ] &&
    [ "$(grep -v '^make: \*\*\*' err)" = "build: cannot build in $work/outside: Ninja would find no header through the ' & or ^ in the path of the sources' folder $work/it's/repo from outside it; pick a folder inside it with BUILD=folder" ]
verdict "a build folder outside sources whose path holds a quote"

# A folder that the build cannot take, or whose name would run commands in a
# shell: one line, nothing built, nothing run. The same sources, through a
# link of that name.
while IFS='|' read -r name character; do
    ln -s "$work/sp ace/repo" "$work/$name"
    run_in "$work" make --no-print-directory -f "$work/$name/Makefile" help
    [ "$status" -eq 0 ] && [ "$(head -n 1 out)" = "Commands (README.md says more):" ]
    verdict "make help in $name"
    rm -rf "$work/$name/build"
    run_in "$work" make --no-print-directory -f "$work/$name/Makefile" build
    [ "$status" -ne 0 ] && [ ! -s out ] && [ ! -e "$work/$name/build" ] &&
        [ "$(grep -v '^make: \*\*\*' err)" = "build: the sources' folder $work/$name holds $character, which the build cannot take in a path: clone or move them into another folder" ]
    verdict "make build in $name"
done <<'CASES'
h#sh|#
a;$(touch injected)`touch injected2`|;
CASES
[ -z "$(find "$work" -name 'injected*')" ]
verdict "nothing in the folders' names ran"

verdicts
