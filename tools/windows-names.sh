# shellcheck shell=sh
# Sourced by the seal command: Linux names that Wine cannot reach as they
# are, for a Windows program would reach another file or none by them.

# A name for a one-line message: control characters, a line break among
# them, show as ?.
shown_name() { printf '%s' "$1" | tr '\001-\037' '?'; }

# Why Wine cannot reach the file at a Linux path by that name, as words for a
# message; nothing when it can. Found under Wine 8, name by name: Windows
# names hold no control character and none of " * < > ? \ |; Windows drops a
# dot that ends a name, and a space that ends the file's own, and so reaches
# another file or none; and it takes CON, PRN, AUX, NUL, COM1 to COM9, LPT1
# to LPT9, CONIN$ and CONOUT$ as the file's own name, with any extension, for
# its devices. A colon, unlike on Windows, reaches the file.
windows_unreachable() {
    case $1 in
        /*) rest=$1 ;;
        *) rest=$(pwd)/$1 ;;
    esac
    while [ -n "$rest" ]; do
        name=${rest%%/*}
        case $rest in
            */*) rest=${rest#*/} ;;
            *) rest= ;;
        esac
        [ -n "$name" ] || continue
        reason=$(unreachable_name "$name" "${rest:+folder}")
        if [ -n "$reason" ]; then
            printf '%s' "$reason"
            return 0
        fi
    done
    return 0
}

# The reason for one name of a path; KIND is "folder" for a folder on the way.
unreachable_name() { # NAME [KIND]
    case $1 in
        *"$line_break"*) held='a line break' ;;
        *"$tab"*) held='a tab' ;;
        *["$control_characters"]*) held='a control character' ;;
        *'"'*) held='a double quote (")' ;;
        *'*'*) held='an asterisk (*)' ;;
        *'<'*) held='a less-than sign (<)' ;;
        *'>'*) held='a greater-than sign (>)' ;;
        *'?'*) held='a question mark (?)' ;;
        *'\'*) held='a backslash (\)' ;;
        *'|'*) held='a vertical bar (|)' ;;
        *) held= ;;
    esac
    if [ -n "$held" ]; then
        printf 'the name %s holds %s, which Windows file names cannot hold' "$(shown_name "$1")" "$held"
        return 0
    fi
    case $1 in
        . | ..) return 0 ;;
        *.) printf 'the name %s ends in a dot, which Windows drops' "$(shown_name "$1")"; return 0 ;;
    esac
    [ "${2-}" != folder ] || return 0
    case $1 in
        *' ') printf 'the name %s ends in a space, which Windows drops' "$(shown_name "$1")"; return 0 ;;
    esac
    base=${1%%.*}
    while [ "${base% }" != "$base" ]; do base=${base% }; done
    device=$(printf '%s' "$base" | tr '[:lower:]' '[:upper:]')
    case $device in
        CON | PRN | AUX | NUL | COM[1-9] | LPT[1-9] | 'CONIN$' | 'CONOUT$')
            printf 'Windows takes the name %s for its device %s' "$(shown_name "$1")" "$device" ;;
    esac
    return 0
}
line_break='
'
tab=$(printf '\t')
control_characters=$(printf '\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037')
