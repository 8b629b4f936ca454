#!/bin/sh
# Runs a Windows program under Wine in a given private prefix, making the
# prefix on first use (wine-prefix.sh), and becomes the program: its status
# is this script's. It holds no traps: the session that runs it (session.sh)
# ends it on Ctrl-C, with the prefix's Wine processes and a making cut short.
# Usage: wine-run.sh [--from TEMPLATE] [--fixed-serial] PREFIX PROGRAM [ARGS...]
#   --from          a new prefix is a copy of the prefix TEMPLATE (made first
#                   when missing): under a second; without it Wine makes the
#                   prefix, in 8 to 20 s
#   --fixed-serial  a new prefix gives C: the volume serial 10, so that device
#                   identifiers are known answers
set -eu
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-prefix.sh"

template="" serial=""
while :; do
    case $1 in
        --from) template=$2; shift 2 ;;
        --fixed-serial) serial=fixed-serial; shift ;;
        *) break ;;
    esac
done
# Wine takes absolute prefixes only.
absolute() {
    case $1 in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "$(pwd)" "$1" ;;
    esac
}
prefix=$(absolute "$1")
shift
[ -z "$template" ] || template=$(absolute "$template")

make_prefix "$prefix" "$template" $serial || exit 1
# A copy that Wine is about to update for a new version owns its files first.
prefix_is_current "$prefix" || own_files "$prefix"
wine_environment "$prefix"
exec wine "$@"
