#!/bin/bash
# make run: the bundled launcher under Wine, in the run prefix that lasts
# from one run to the next (wine-paths.sh), with ARGS as its arguments.
#   With an X display: the window, on that display.
#   Without one: a scripted run (ARGS="--script FILE") under Xvfb, or with no
#   ARGS a short demo of every method (run-demo.sh).
# --script and --replies take Linux paths as well as Windows ones; without
# --replies the replies are printed. Mistakes in ARGS, the display and the
# files show before the build. The run is a session (session.sh) that Ctrl-C
# ends whole, with one line.
# Usage: run.sh [--check]   (ARGS in VANTORLEX_ARGS)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$tools/wine-paths.sh"
. "$tools/run-args.sh"

check_display() {
    # Before the set-up has installed it, the check waits for the run.
    command -v xdpyinfo >/dev/null || [ "${1-}" = now ] || return 0
    xdpyinfo >/dev/null 2>&1 ||
        fail "cannot open the X display \"$DISPLAY\"; is its X server running? (without DISPLAY, scripts run under Xvfb)"
}

check() {
    check_build
    split_args "${VANTORLEX_ARGS-}"
    find_files "${words[@]}"
    [ -n "${DISPLAY:-}" ] || [ ${#words[@]} -ne 0 ] || return 0
    [ -n "$script" ] || [ -z "$replies" ] || refuse "--replies needs --script FILE: the replies answer a script"
    if [ -n "${DISPLAY:-}" ]; then
        check_display
    elif [ -z "$script" ]; then
        refuse "no X display, so no window: without one only a scripted run works (ARGS=\"--script FILE\"), or the demo (no ARGS)"
    fi
    [ -n "$script" ] || return 0
    script_file=$(linux_path "$script")
    check_script "$script_file"
    [ -z "$replies" ] || "$tools/run-replies.sh" before "$script_file" "$(linux_path "$replies")" "$replies"
}

main() {
    "$tools/setup.sh" run
    [ -z "${DISPLAY:-}" ] || check_display now
    local demo=false prefix=$run_prefix
    if [ -z "${DISPLAY:-}" ] && [ ${#words[@]} -eq 0 ]; then
        demo=true prefix=$build/demo/wineprefix
    fi
    configure 0 "$prefix"
    "$tools/build-targets.sh" --quiet "$build" bundle seal_package
    local session=("$tools/session.sh" --prefix "$prefix" --template "$(cached WINE_TEMPLATE)"
        --interrupted "run: interrupted; the launcher and the Wine processes of the run were ended")
    [ -n "${DISPLAY:-}" ] || session+=(--xvfb)
    ! $demo || exec "${session[@]}" "$tools/run-demo.sh" "$build" "$prefix"

    local launch=("$tools/run-launch.sh")
    if [ -z "$script" ]; then
        launch+=(--window)
    elif [ -n "$replies" ]; then
        local replies_file
        replies_file=$(linux_path "$replies")
        launch+=(--report "$script_file" "$replies_file" "$replies" count
            "$("$tools/run-replies.sh" stamp "$replies_file")")
    else
        mkdir -p "$build/run"
        launch+=(--report "$script_file" "$build/run/replies.jsonl" "$build/run/replies.jsonl" show
            "$("$tools/run-replies.sh" stamp "$build/run/replies.jsonl")")
        launcher_args+=(--replies "$(windows_path "$build/run/replies.jsonl")")
    fi
    exec "${session[@]}" "${launch[@]}" "$prefix" "$build/bundle/vantorlex_launcher.exe" "${launcher_args[@]}"
}

verb_main "$@"
