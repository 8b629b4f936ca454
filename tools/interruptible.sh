# Sourced by the scripts that wait on Wine, so that Ctrl-C (SIGINT), SIGTERM
# or SIGHUP ends them at once, with what they started. A shell runs its
# traps only once its foreground command has ended, and Wine's GUI programs
# do not end on SIGINT; so the command runs in the background, in a process
# group of its own that Ctrl-C does not reach, and is asked to end with
# SIGTERM, as a whole group, when the script is interrupted.
#   in_background COMMAND...  runs it and returns its status
#   stop_child                ends it; the default is described above (a
#                             script may define its own after sourcing this)
#   when_interrupted          runs once the command has ended, before the
#                             script ends by the signal it got (to define)

child=""
stop_child() {
    kill -TERM -"$child" 2>/dev/null || kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
}
when_interrupted() { :; }

interrupted() {
    trap '' INT TERM HUP
    # The signal came between starting the command and noting it.
    [ "$child" != starting ] || child=$!
    [ -z "$child" ] || stop_child
    when_interrupted
    trap - "$1"
    kill -"$1" $$
    # A signal that was ignored when the script started cannot end it.
    case $1 in
        HUP) exit 129 ;;
        INT) exit 130 ;;
        *) exit 143 ;;
    esac
}
trap 'interrupted INT' INT
trap 'interrupted TERM' TERM
trap 'interrupted HUP' HUP

# setsid makes the group without a fork: a background command of a script is
# never a group leader already.
in_background() {
    child=starting
    setsid "$@" &
    child=$!
    child_status=0
    wait "$child" || child_status=$?
    child=""
    return "$child_status"
}
