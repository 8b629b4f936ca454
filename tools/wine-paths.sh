# shellcheck shell=sh
# Sourced by the run and seal commands: the lasting run prefix, and paths
# between Linux and the Windows programs that run in it.

# A prefix of its own that lasts from one run to the next, so that a stored
# session token survives a restart; never the user's own ~/.wine.
run_prefix=${VANTORLEX_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/vantorlex_launcher/wineprefix}

# A path as a Windows program takes it: a Linux path, absolute or relative,
# through Z:, which Wine maps to the Linux root; a Windows path as it stands.
windows_path() {
    case $1 in
        [A-Za-z]:*) printf '%s' "$1" ;;
        /*) printf 'Z:%s' "$1" | tr / '\\' ;;
        *) printf 'Z:%s/%s' "$(pwd)" "$1" | tr / '\\' ;;
    esac
}

# The Linux path of a file that a path from the command line names, for the
# checks made before Wine starts. Drives other than Z: lie in the prefix.
linux_path() {
    case $1 in
        [Zz]:*) printf '%s' "${1#??}" | tr '\\' / ;;
        [A-Za-z]:*)
            drive=$(printf '%s' "${1%%:*}" | tr '[:upper:]' '[:lower:]')
            printf '%s/dosdevices/%s:%s' "$run_prefix" "$drive" "$(printf '%s' "${1#??}" | tr '\\' /)"
            ;;
        *) printf '%s' "$1" ;;
    esac
}
