# shellcheck shell=sh
# Sourced by the scripts of the make commands (tools/VERB.sh): where things
# are, one-line refusals, the check of every goal and value given before any
# work, and the build folder (build-folder.sh).
#   verb_main "$@"  runs the script's function check for every goal given,
#                   then, unless called with --check, its function main

root=${VANTORLEX_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
tools=$root/tools
# A script may name the command it works for (VANTORLEX_VERB); no script
# below it inherits that.
verb=${VANTORLEX_VERB:-$(basename "$0" .sh)}
unset VANTORLEX_VERB
# Nothing below starts a make that should read make's own flags.
unset MAKEFLAGS MFLAGS MAKELEVEL

# printf, not echo: a path's backslashes (Z:\tmp) are no escapes.
say() { printf '%s: %s\n' "$verb" "$*" >&2; }
fail() { say "$@"; exit 1; }
refuse() { say "$@"; exit 2; }

verb_main() {
    if [ "${1-}" = --check ]; then
        check
        exit 0
    fi
    [ -z "${VANTORLEX_GOALS+given}" ] || check_goals
    check
    main
}

# The commands of the Makefile's list, one a line: the name, then each line
# that make help shows for it, each after a tab.
commands() {
    awk '/^#: / { text = text "\t" substr($0, 4); next }
         /^[a-z-]+: FORCE / { sub(/:.*/, ""); print $0 text }
         { text = "" }' "$root/Makefile"
}

# Every goal on make's command line is a command, every value one that a
# command takes, and each goal's values hold, before any goal does its work.
check_goals() {
    names=" all $(commands | cut -f 1 | tr '\n' ' ')"
    set -f
    for name in $VANTORLEX_GIVEN; do
        case " $VANTORLEX_VALUES " in
            *" $name "*) ;;
            *) printf 'make: no command takes a value called %s; make help lists them\n' "$name" >&2; exit 2 ;;
        esac
    done
    for goal in ${VANTORLEX_GOALS:-build}; do
        case "$names" in
            *" $goal "*) ;;
            *) printf 'make: there is no command called %s; make help lists them\n' "$goal" >&2; exit 2 ;;
        esac
    done
    for goal in ${VANTORLEX_GOALS:-build}; do
        [ "$goal" != all ] || goal=build
        [ "$goal" = "$verb" ] || "$tools/$goal.sh" --check || exit
    done
    set +f
}

. "$tools/build-folder.sh"
