#!/bin/bash
# The run command's checks of a scripted run's replies file, REPLIES_NAME
# being the file as it was typed:
#   before SCRIPT_FILE REPLIES_FILE REPLIES_NAME
#       before the run: the file is not the script, in any spelling that
#       names the same Linux file, and can be written, or the line says why
#       (no such folder, a folder, read-only, a read-only file system); it
#       is only looked at, and an existing one opened to append nothing
#   stamp REPLIES_FILE
#       right before the run: which file the name leads to (or "none")
#   after SCRIPT_FILE REPLIES_FILE REPLIES_NAME show|count STAMP
#       after the launcher ended well: the launcher wrote the replies (it
#       writes them beside the file and moves them in only once all are
#       written, so a file left as STAMP says means none came), and every
#       script line got its reply line; then the replies below their lines
#       (show) or counted (count); a refused line fails the run
set -euo pipefail
VANTORLEX_VERB=run
. "$(dirname "$0")/lib.sh"

before() {
    local script_file=$1 replies_file=$2 name=$3 why folder
    if [ -e "$replies_file" ]; then
        ! [ "$script_file" -ef "$replies_file" ] ||
            fail "the replies file $name is the script itself; writing the replies would destroy it"
        [ ! -d "$replies_file" ] || fail "cannot write the replies file $name: it is a folder"
        [ -f "$replies_file" ] || fail "cannot write the replies file $name: it is no regular file"
        # Wine shows a file that nobody may write as read-only, and the
        # launcher keeps it; for root, the try below would pass.
        (($(stat -c '0%a' -- "$replies_file") & 0222)) ||
            fail "cannot write the replies file $name: it is read-only"
        why=$(write_refusal "$replies_file" file)
    else
        folder=$(dirname -- "$replies_file")
        [ -d "$folder" ] || fail "cannot write the replies file $name: there is no folder $folder to write it in"
        why=$(write_refusal "$folder" folder)
    fi
    [ -z "$why" ] || fail "cannot write the replies file $name: $why"
}

stamp() {
    stat -c '%d:%i' -- "$1" 2>/dev/null || echo none
}

after() {
    local script_file=$1 replies_file=$2 name=$3 how=$4 earlier=$5 expected written where refused
    if [ "$(stamp "$replies_file")" = "$earlier" ]; then
        [ "$earlier" = none ] || fail "no replies were written to $name, which is left as it was (see the launcher's messages above)"
        fail "no replies were written to $name (see the launcher's messages above)"
    fi
    # As the script runner counts them: a last line without a line feed
    # counts. The launcher ends every reply with one.
    expected=$(awk 'END { print NR }' "$script_file")
    written=$(wc -l <"$replies_file")
    [ "$written" -eq "$expected" ] ||
        fail "$written of the $expected reply lines were written to $name (see the launcher's messages above)"
    if [ "$how" = show ]; then
        paste -d '\n' "$script_file" "$replies_file" | sed 'n;s/^/  -> /'
        where=" above"
    else
        [ "$written" -eq 1 ] && printf '1 reply' || printf '%s replies' "$written"
        printf ' written to %s\n' "$name"
        where=" in $name"
    fi
    # A refused line's reply is an object of "error" alone.
    refused=$(grep -c '^{"error":' "$replies_file") || true
    [ "$refused" -ne 0 ] || return 0
    [ "$refused" -ne 1 ] || fail "1 of $expected script lines was refused; its reply$where says why"
    fail "$refused of $expected script lines were refused; their replies$where say why"
}

case ${1-} in
    before | stamp | after) "$@" ;;
    *) echo "usage: run-replies.sh before|stamp|after ..." >&2; exit 2 ;;
esac
