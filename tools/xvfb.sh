# shellcheck shell=sh
# Sourced by session.sh: an Xvfb screen of the run's own, for programs that
# open windows without a display; and by tests that need a screen of another
# size. Wine can only open windows in a Wine session started with the
# display, and a Wine process that outlives its X server prints "XIO: fatal
# IO error": the session ends them first.
#   start_xvfb  starts the screen and sets DISPLAY and XAUTHORITY for it
#   stop_xvfb   ends it, if it runs

# Large enough for the launcher's window at 175 %: Wine keeps windows within
# the screen, so a smaller one would shrink it. A script that needs another
# size sets it before start_xvfb.
xvfb_screen=3840x2160x24
xvfb="" xvfb_folder=""

# Xvfb takes the first free display and writes its number once it accepts
# connections; only clients that hold the session's cookie may connect (the
# server takes the cookie from the file whatever display it is written for).
# It runs in a session of its own, so that Ctrl-C does not end it first. Its
# files go to a folder of their own in xvfb_parent, when a script sets it.
start_xvfb() {
    xvfb_folder=$(mktemp -d "${xvfb_parent:-${TMPDIR:-/tmp}}/xvfb-session.XXXXXX")
    cookie=$(mcookie)
    XAUTHORITY=$xvfb_folder/Xauthority
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
    mkfifo "$xvfb_folder/display"
    setsid Xvfb -displayfd 3 -screen 0 "$xvfb_screen" -nolisten tcp -auth "$XAUTHORITY" \
        3>"$xvfb_folder/display" 2>"$xvfb_folder/xvfb.log" &
    xvfb=$!
    display=""
    read -r display <"$xvfb_folder/display" || true
    if [ -z "$display" ]; then
        printf '%s: Xvfb did not start: %s\n' "$(basename "$0" .sh)" "$(tail -n 1 "$xvfb_folder/xvfb.log")" >&2
        stop_xvfb
        exit 1
    fi
    xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
    DISPLAY=:$display
    export DISPLAY XAUTHORITY
}

stop_xvfb() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    [ -z "$xvfb_folder" ] || rm -rf "$xvfb_folder"
}
