#!/bin/sh
# Starts the bundled launcher under Wine, passing the arguments on.
#   With an X display: the window, on that display.
#   Without one: a scripted run (--script FILE) under Xvfb, or with no
#   arguments at all a short demo script of every method, in a Wine prefix
#   of its own, so that a token stored in the run prefix stays as it is.
# --script and --replies take Linux paths as well as Windows ones; without
# --replies the replies are printed. Exits non-zero, with one line that says
# why, when the launcher fails or is ended, when the replies do not answer
# every line of the script, or when the launcher refused a script line.
# Ctrl-C ends the run with all it started, and one line says so.
# Usage: run-launcher.sh BUILD_DIR [LAUNCHER ARGS...]
#        run-launcher.sh --check [LAUNCHER ARGS...]
#        run-launcher.sh BUILD_DIR|--check --args-text TEXT
#   --check      only checks the arguments, the display and the files, so that
#                a mistake shows before a long first build
#   --args-text  the launcher's arguments as one text, as make's ARGS holds
#                them: split into words as a shell would split them, quotes
#                and backslashes included, but nothing in it is expanded or run
set -eu

tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-paths.sh"

# printf, not echo: a path's backslashes (Z:\tmp) are no escapes.
fail() {
    printf 'run: %s\n' "$*" >&2
    exit 1
}
usage_error() {
    printf 'run: %s\n' "$*" >&2
    exit 2
}

# Ctrl-C ends the Wine runner and the Xvfb session, which end what they
# started; this says so once they have.
. "$tools/interruptible.sh"
when_interrupted() {
    printf 'run: interrupted; the launcher and the Wine processes of the run were ended\n' >&2
}

check_only=false
if [ "$1" = --check ]; then
    check_only=true
else
    build=$(cd "$1" && pwd)
fi
shift
launcher=${build:-}/bundle/vantorlex_launcher.exe
# The run's own prefix; the demo takes one of its own.
prefix=$run_prefix

# xargs splits as a shell does and runs nothing but printf; every word comes
# back on a line of its own (a word cannot hold a line break), after a "w".
if [ "${1:-}" = --args-text ]; then
    text=$2
    shift 2
    words=$(printf '%s\n' "$text" | xargs -r -x printf 'w%s\n' 2>&1) || {
        case $words in
            *unmatched*) usage_error "ARGS holds a quote that is not closed: $text" ;;
            *) usage_error "cannot split ARGS into words: $words" ;;
        esac
    }
    while IFS= read -r word; do
        [ -z "$word" ] || set -- "$@" "${word#w}"
    done <<WORDS
$words
WORDS
fi

check_display() {
    # Before the set-up has installed it, the check waits for the run.
    $check_only && ! command -v xdpyinfo >/dev/null && return
    xdpyinfo >/dev/null 2>&1 ||
        fail "cannot open the X display \"$DISPLAY\"; is its X server running? (without DISPLAY, scripts run under Xvfb)"
}

# Why the file at a Linux path cannot be written, "file" or "folder" (in
# which to make it), or nothing. Trying is the one test that holds for root
# too, whom file modes do not stop; an existing file is opened to append
# nothing, so it stays as it is.
write_refusal() { # PATH file|folder
    if [ "$2" = file ]; then
        error=$(LC_ALL=C sh -c ': >>"$1"' sh "$1" 2>&1) && return 0
    else
        error=$(LC_ALL=C mktemp "$1/.replies-check.XXXXXX" 2>&1) && { rm -f "$error"; return 0; }
    fi
    case ${error##*: }:$2 in
        "Read-only file system:file") echo "it is on a read-only file system" ;;
        "Read-only file system:folder") echo "the folder $1 is on a read-only file system" ;;
        "Permission denied:file") echo "it is read-only" ;;
        "Permission denied:folder") echo "the folder $1 is read-only" ;;
        "No space left on device:"*) echo "the disk is full" ;;
        *) echo "${error##*: }" ;;
    esac
}

# An unquoted path that holds spaces reaches the run as several words: the
# first word joined with those after it, up to the next option, that names
# an existing file, or nothing.
unquoted_path() { # FIRST_WORD WORDS_AFTER (one a line)
    printf '%s\n' "$2" | {
        candidate=$1
        while IFS= read -r word && [ -n "$word" ]; do
            candidate="$candidate $word"
            if [ -e "$(linux_path "$candidate")" ]; then
                printf '%s' "$candidate"
                break
            fi
        done
    }
}

# The script's and the replies' Linux paths, then their names as given. The
# replies file is only looked at and opened to append nothing: an earlier one
# stays as it is until the launcher writes it.
check_files() {
    if ! [ -f "$1" ] || ! [ -r "$1" ]; then
        meant=$(unquoted_path "$3" "$after_script")
        [ -z "$meant" ] || fail "cannot read the script $3, but $meant exists: quote a path that holds spaces, ARGS=\"--script '$meant'\""
        fail "cannot read the script $3"
    fi
    [ -n "$2" ] || return 0
    if [ -e "$2" ]; then
        ! [ "$1" -ef "$2" ] || fail "the replies file $4 is the script itself; writing the replies would destroy it"
        [ ! -d "$2" ] || fail "cannot write the replies file $4: it is a folder"
        [ -f "$2" ] || fail "cannot write the replies file $4: it is no regular file"
        why=$(write_refusal "$2" file)
    else
        folder=$(dirname -- "$2")
        [ -d "$folder" ] || fail "cannot write the replies file $4: there is no folder $folder to write it in"
        why=$(write_refusal "$folder" folder)
    fi
    [ -z "$why" ] || fail "cannot write the replies file $4: $why"
}

# The launcher's exit status: 0 after a normal close, 1 when it failed, and
# above 128 when a signal ended it.
check_launcher_status() {
    [ "$1" -ne 0 ] || return 0
    if [ "$1" -gt 128 ] && signal=$(kill -l "$(($1 - 128))" 2>/dev/null); then
        fail "the launcher was ended by the signal $signal (exit status $1)"
    fi
    fail "the launcher ended with exit code $1 (see its messages above)"
}

# Whether the disk that holds a file has no room left, for whoever runs this
# (root may use the blocks kept back for it).
disk_is_full() {
    [ "$(id -u)" -eq 0 ] && free='%f' || free='%a'
    [ "$(stat -f -c "$free" -- "$(dirname -- "$1")" 2>/dev/null)" = 0 ]
}

# Runs the launcher on a script and checks that every script line got its
# reply line. The launcher's arguments are the script runner's own.
run_script() { # SCRIPT_FILE REPLIES_FILE REPLIES_NAME LAUNCHER_ARGUMENTS...
    script_file=$1 replies_file=$2 replies_name=$3
    shift 3

    status=0
    if [ -n "${DISPLAY:-}" ]; then
        in_background "$tools/wine-run.sh" "$prefix" "$launcher" "$@" || status=$?
    else
        in_background "$tools/xvfb-session.sh" "$prefix" "$tools/wine-run.sh" "$prefix" "$launcher" "$@" || status=$?
    fi
    check_launcher_status "$status"

    # As the script runner counts them: a last line without a line feed counts.
    expected=$(awk 'END { print NR }' "$script_file")
    # The launcher ends every reply with a line feed: a last line without
    # one was cut short (a full disk), and is no reply.
    written=0
    [ ! -f "$replies_file" ] || written=$(wc -l <"$replies_file")
    [ "$written" -ne "$expected" ] || return 0
    ! disk_is_full "$replies_file" ||
        fail "the disk is full: $written of the $expected reply lines were written to $replies_name"
    fail "$written of the $expected reply lines were written to $replies_name (see the launcher's messages above)"
}

# Each script line, then its reply below it.
show_replies() {
    paste -d '\n' "$1" "$2" | sed 'n;s/^/  -> /'
}

# A refused line's reply is an object of "error" alone. Where to see them:
# " above", or " in FILE".
check_refused() {
    refused=$(grep -c '^{"error":' "$1") || true
    [ "$refused" -eq 0 ] && return
    if [ "$refused" -eq 1 ]; then
        fail "1 of $expected script lines was refused; its reply$2 says why"
    fi
    fail "$refused of $expected script lines were refused; their replies$2 say why"
}

demo() {
    folder=$build/demo
    prefix=$folder/wineprefix
    mkdir -p "$folder"
    json_path() { windows_path "$1" | sed 's/\\/\\\\/g'; }

    printf 'No display: the demo script runs under Xvfb, in a Wine prefix of its own (%s), so that a token stored in the run prefix stays as it is.\n' "$prefix"
    # A demonstration key, sealed into a sample package right here; not a secret.
    demo_key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
    printf 'Hello from an AES-256-GCM package.\n' >"$folder/sample.txt"
    in_background "$tools/wine-run.sh" "$prefix" "$build/bin/seal_package.exe" "$demo_key" \
        "$(windows_path "$folder/sample.txt")" "$(windows_path "$folder/sample.vxpkg")" >/dev/null ||
        fail "cannot seal the demo's sample package $folder/sample.vxpkg"
    rm -f "$folder/sample.out" "$folder/wrong.out"

    cat >"$folder/script.jsonl" <<SCRIPT
{"method": "readToken"}
{"method": "deleteToken"}
{"method": "readToken"}
{"method": "writeToken", "args": "demo-token"}
{"method": "readToken"}
{"method": "getHardwareId"}
{"method": "decryptPackage", "args": {"source": "$(json_path "$folder/sample.vxpkg")", "destination": "$(json_path "$folder/sample.out")", "key": {"\$bytes": "$demo_key"}}}
{"method": "decryptPackage", "args": {"source": "$(json_path "$folder/sample.vxpkg")", "destination": "$(json_path "$folder/wrong.out")", "key": {"\$bytes": "$(printf '%064d' 0)"}}}
{"inspect": "window"}
SCRIPT

    printf 'Each line of %s, then its reply:\n' "$folder/script.jsonl"
    run_script "$folder/script.jsonl" "$folder/replies.jsonl" "$folder/replies.jsonl" \
        --script "$(windows_path "$folder/script.jsonl")" --replies "$(windows_path "$folder/replies.jsonl")"
    show_replies "$folder/script.jsonl" "$folder/replies.jsonl"
    check_refused "$folder/replies.jsonl" " above"
    printf 'Decrypted sample: %s\n' "$(cat "$folder/sample.out")"
}

if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
    $check_only || demo
    exit 0
fi

# The arguments again, with the script's and the replies' paths as Windows
# takes them.
script="" replies="" after_script=""
count=$#
while [ "$count" -gt 0 ]; do
    argument=$1
    shift
    count=$((count - 1))
    case $argument in
        --script | --replies)
            [ "$count" -gt 0 ] && [ -n "$1" ] || usage_error "$argument needs a file"
            if [ "$argument" = --script ]; then
                [ -z "$script" ] || usage_error "--script is given twice"
                script=$1
                # The words after it, up to the next option.
                after_script=$(
                    shift
                    left=$((count - 1))
                    while [ "$left" -gt 0 ]; do
                        case $1 in --*) break ;; esac
                        printf '%s\n' "$1"
                        shift
                        left=$((left - 1))
                    done
                )
            else
                [ -z "$replies" ] || usage_error "--replies is given twice"
                replies=$1
            fi
            set -- "$@" "$argument" "$(windows_path "$1")"
            shift
            count=$((count - 1))
            ;;
        *) set -- "$@" "$argument" ;;
    esac
done

[ -n "$script" ] || [ -z "$replies" ] || usage_error "--replies needs --script FILE: the replies answer a script"
if [ -n "${DISPLAY:-}" ]; then
    check_display
elif [ -z "$script" ]; then
    usage_error "no X display, so no window: without one only a scripted run works (ARGS=\"--script FILE\"), or the demo (no ARGS)"
fi
script_file=""
[ -z "$script" ] || script_file=$(linux_path "$script")
replies_file=""
[ -z "$replies" ] || replies_file=$(linux_path "$replies")
[ -z "$script" ] || check_files "$script_file" "$replies_file" "$script" "$replies"
$check_only && exit 0

if [ -z "$script" ]; then
    status=0
    in_background "$tools/wine-run.sh" "$prefix" "$launcher" "$@" || status=$?
    check_launcher_status "$status"
elif [ -n "$replies" ]; then
    run_script "$script_file" "$replies_file" "$replies" "$@"
    [ "$written" -eq 1 ] && noun=reply || noun=replies
    printf '%s %s written to %s\n' "$written" "$noun" "$replies"
    check_refused "$replies_file" " in $replies"
else
    mkdir -p "$build/run"
    run_script "$script_file" "$build/run/replies.jsonl" "$build/run/replies.jsonl" "$@" --replies "$(windows_path "$build/run/replies.jsonl")"
    show_replies "$script_file" "$build/run/replies.jsonl"
    check_refused "$build/run/replies.jsonl" " above"
fi
