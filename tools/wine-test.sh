#!/bin/sh
# Runs a Windows test program under Wine as CTest runs it, apart from every
# other test: in a copy of the build's Wine prefix (wine-prefix.sh) and on an
# Xvfb screen (xvfb.sh), both its own, made for the run and gone after it. So
# tests run side by side (ctest -j), each from the same prefix, without a
# display of the caller's. Ended by a signal (Ctrl-C at ctest, or make
# test's session), it ends what it started before it goes.
# Usage: wine-test.sh TEMPLATE [--screen SIZE] [--googletest] PROGRAM [ARGS...]
#        wine-test.sh TEMPLATE [--screen SIZE] --command COMMAND [ARGS...]
#   TEMPLATE      the prefix to copy, made first when missing
#   --screen      the screen's size, such as 1366x768x24 (xvfb.sh's by default)
#   --googletest  PROGRAM is a GoogleTest program: a GTEST_FILTER that
#                 selects none of its tests fails it, with one line
#   --command     runs COMMAND, a test script, with WINEPREFIX and DISPLAY
#                 naming the copy and the screen
set -eu
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-prefix.sh"
. "$tools/xvfb.sh"

template=$1
shift
kind=program
while :; do
    case $1 in
        --screen) xvfb_screen=$2; shift 2 ;;
        --googletest | --command) kind=${1#--}; shift ;;
        *) break ;;
    esac
done
program=$1
shift
name=$(basename "$program" .exe)

make_template "$template"
runs=$(dirname "$template")/runs
mkdir -p "$runs"
folder=$(mktemp -d "$runs/$name.XXXXXX")
prefix=$folder/wineprefix

# The program and the rest of its prefix's Wine processes first: one that
# outlives its X server says so at length.
program_pid=""
end_run() {
    [ -z "$program_pid" ] || kill -TERM "$program_pid" 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    stop_xvfb
    remove_server_folder
    rm -rf "$folder"
}
# Debian's Wine keeps the folders of its servers in a folder that the
# prefix's file wineserver names, one for each prefix by its device and
# inode: the copy's would be left there, empty, for good.
remove_server_folder() {
    [ -f "$prefix/wineserver" ] || return 0
    set -- "${TMPDIR:-/tmp}/$(cat "$prefix/wineserver")" "$(stat -c %D "$prefix")" "$(stat -c %i "$prefix")"
    rm -rf "$1/server-$2-$(printf %x "$3")"
}
trap end_run EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

copy_prefix "$template" "$prefix"
fix_serial "$prefix"
wine_environment "$prefix"
# The screen's files too lie in the run's folder: CTest, interrupted, kills
# its tests outright, and the run's session removes what they leave.
xvfb_parent=$folder
start_xvfb

# In the background, so that a signal reaches the traps at once: a shell
# runs them only once its foreground command has ended.
run() { # COMMAND [ARGS...]
    "$@" &
    program_pid=$!
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    return "$status"
}
case $kind in
    command) run "$program" "$@" ;;
    googletest)
        if [ -n "${GTEST_FILTER-}" ]; then
            run wine "$program" --gtest_list_tests >"$folder/listed"
            grep -q '^  ' "$folder/listed" || {
                printf '%s: no test matches GTEST_FILTER=%s\n' "$name" "$GTEST_FILTER"
                exit 1
            }
        fi
        run wine "$program" "$@"
        ;;
    *) run wine "$program" "$@" ;;
esac
