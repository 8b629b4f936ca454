#!/bin/sh
# Checks a value that a make command takes, before anything is set up or
# built; a wrong one ends the command with one line that says what it must be.
# Usage: check-value.sh COMMAND NAME RULE VALUE
#   RULE  seconds  a whole number of seconds, 1 or more
#         epoch    a time in seconds since 1970, from 1980 on (a zip holds
#                  no earlier one)
#         url      an http:// or https:// address
#         key      64 hex digits, never shown: it is a secret
# An empty value passes (the command's default), but for a key.
set -eu

command=$1 name=$2 rule=$3 value=$4

refuse() {
    printf '%s: %s\n' "$command" "$*" >&2
    exit 2
}

# Whether the value is a whole number from $1 to $2 (at most 10 digits).
whole_number_within() {
    case $value in
        "" | *[!0123456789]*) return 1 ;;
    esac
    # Leading zeros would make an octal number of it.
    digits=${value#"${value%%[!0]*}"}
    digits=${digits:-0}
    [ "${#digits}" -le 10 ] && [ "$digits" -ge "$1" ] && [ "$digits" -le "$2" ]
}

[ -n "$value" ] || [ "$rule" = key ] || exit 0
case $rule in
    seconds)
        # libFuzzer takes a 32-bit int.
        whole_number_within 1 2147483647 ||
            refuse "$name=$value is no whole number of seconds from 1 to 2147483647"
        ;;
    epoch)
        whole_number_within 315532800 9999999999 ||
            refuse "$name=$value is no time in seconds from 1980 on"
        ;;
    url)
        case $value in
            http://?* | https://?*) ;;
            *) refuse "$name=$value is no http:// or https:// address" ;;
        esac
        ;;
    key)
        # Blanks come with a copied key; they are named, the key never shown.
        tab=$(printf '\t') return=$(printf '\r') line_break='
'
        for blank in "space: " "tab:$tab" "carriage return:$return" "line break:$line_break"; do
            character=${blank#*:}
            case $value in
                "$character"*) refuse "$name must be 64 hex digits (32 bytes); it starts with a ${blank%%:*}" ;;
                *"$character") refuse "$name must be 64 hex digits (32 bytes); it ends with a ${blank%%:*}" ;;
                *"$character"*) refuse "$name must be 64 hex digits (32 bytes); it holds a ${blank%%:*}" ;;
            esac
        done
        case $value in
            *[!0123456789abcdefABCDEF]*) refuse "$name must be 64 hex digits (32 bytes); it holds other characters too" ;;
        esac
        [ "${#value}" -eq 64 ] || refuse "$name must be 64 hex digits (32 bytes), not ${#value}"
        ;;
    *)
        refuse "no rule called $rule"
        ;;
esac
