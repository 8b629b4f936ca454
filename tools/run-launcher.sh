#!/bin/sh
# Starts the bundled launcher under Wine, passing the arguments on.
#   With an X display: the window, on that display.
#   Without one: a scripted run (--script FILE) under Xvfb, or with no
#   arguments at all a short demo script of every method.
# --script and --replies take Linux paths as well as Windows ones; without
# --replies the replies are printed. Exits non-zero when the launcher does,
# or when the replies do not answer every line of the script.
# Usage: run-launcher.sh BUILD_DIR [LAUNCHER ARGS...]
#        run-launcher.sh --check [LAUNCHER ARGS...]
#   --check  only checks the arguments, the display and the files, so that a
#            mistake shows before a long first build
set -eu

check_only=false
if [ "$1" = --check ]; then
    check_only=true
else
    build=$(cd "$1" && pwd)
fi
shift
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-paths.sh"
launcher=${build:-}/bundle/vantorlex_launcher.exe

fail() {
    echo "run: $*" >&2
    exit 1
}
usage_error() {
    echo "run: $*" >&2
    exit 2
}

check_display() {
    # Before the set-up has installed it, the check waits for the run.
    $check_only && ! command -v xdpyinfo >/dev/null && return
    xdpyinfo >/dev/null 2>&1 ||
        fail "cannot open the X display \"$DISPLAY\"; is its X server running? (without DISPLAY, scripts run under Xvfb)"
}

check_files() {
    [ -f "$1" ] && [ -r "$1" ] || fail "cannot read the script $1"
    true 2>/dev/null >"$2" || fail "cannot write the replies file $2"
}

# Runs the launcher on a script and checks that every script line got its
# reply line. The launcher's arguments are the script runner's own.
run_script() {
    script_file=$1 replies_file=$2
    shift 2
    check_files "$script_file" "$replies_file"

    status=0
    if [ -n "${DISPLAY:-}" ]; then
        "$tools/wine-run.sh" "$run_prefix" "$launcher" "$@" || status=$?
    else
        "$tools/xvfb-session.sh" "$run_prefix" "$tools/wine-run.sh" "$run_prefix" "$launcher" "$@" || status=$?
    fi
    [ "$status" -eq 0 ] || fail "the launcher ended with exit code $status"

    # As the script runner counts them: a last line without a line feed counts.
    expected=$(awk 'END { print NR }' "$script_file")
    written=$(awk 'END { print NR }' "$replies_file")
    [ "$written" -eq "$expected" ] ||
        fail "$written reply lines for the $expected lines of the script (see the launcher's messages above)"
}

# Each script line, then its reply.
show_replies() {
    paste -d '\n' "$1" "$2" | sed 'n;s/^/  -> /'
}

demo() {
    folder=$build/demo
    mkdir -p "$folder"
    json_path() { windows_path "$1" | sed 's/\\/\\\\/g'; }

    # A demonstration key, sealed into a sample package right here; not a secret.
    demo_key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
    printf 'Hello from an AES-256-GCM package.\n' >"$folder/sample.txt"
    "$tools/wine-run.sh" "$run_prefix" "$build/bin/seal_package.exe" "$demo_key" \
        "$(windows_path "$folder/sample.txt")" "$(windows_path "$folder/sample.vxpkg")" >/dev/null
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

    echo "No display: running the demo script under Xvfb ($folder/script.jsonl)."
    run_script "$folder/script.jsonl" "$folder/replies.jsonl" \
        --script "$(windows_path "$folder/script.jsonl")" --replies "$(windows_path "$folder/replies.jsonl")"
    show_replies "$folder/script.jsonl" "$folder/replies.jsonl"
    printf 'Decrypted sample: %s\n' "$(cat "$folder/sample.out")"
}

if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
    $check_only || demo
    exit 0
fi

# The arguments again, with the script's and the replies' paths as Windows
# takes them.
script="" replies=""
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
if $check_only; then
    [ -z "$script" ] || check_files "$(linux_path "$script")" "$(linux_path "${replies:-/dev/null}")"
    exit 0
fi
[ -n "$script" ] || exec "$tools/wine-run.sh" "$run_prefix" "$launcher" "$@"

if [ -n "$replies" ]; then
    run_script "$(linux_path "$script")" "$(linux_path "$replies")" "$@"
else
    mkdir -p "$build/run"
    run_script "$(linux_path "$script")" "$build/run/replies.jsonl" "$@" --replies "$(windows_path "$build/run/replies.jsonl")"
    show_replies "$(linux_path "$script")" "$build/run/replies.jsonl"
fi
