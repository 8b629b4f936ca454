#!/bin/sh
# make seal: seals a plain file into an encrypted package with a given key,
# in the run command's Wine prefix: a demonstration tool for making test
# packages. Paths may be Linux or Windows paths; messages show them as given
# (control characters as ?). The sealer checks them itself, through Wine,
# which finds Windows names in any letter case.
# Usage: seal.sh [--check]   (KEY, IN and OUT in VANTORLEX_KEY, _IN, _OUT)
set -eu
. "$(dirname "$0")/lib.sh"
. "$tools/wine-paths.sh"
. "$tools/windows-names.sh"
key=${VANTORLEX_KEY-} in=${VANTORLEX_IN-} out=${VANTORLEX_OUT-}

# A Linux name that Wine cannot reach as it is would reach another file or
# none; Windows paths are the sealer's to check, a backslash being theirs.
refuse_unreachable() { # WHAT PATH
    case $2 in
        [A-Za-z]:*) return 0 ;;
    esac
    reason=$(windows_unreachable "$2")
    [ -n "$reason" ] || return 0
    fail "cannot $1 $(shown_name "$2"): $reason, and the sealer runs under Wine"
}

check() {
    check_build
    [ -n "$key" ] && [ -n "$in" ] && [ -n "$out" ] ||
        refuse_usage
    "$tools/check-value.sh" seal KEY key "$key"
    refuse_unreachable "read the plain file" "$in"
    refuse_unreachable "write the package" "$out"
}
refuse_usage() {
    echo "usage: make seal KEY=HEX IN=PLAIN_FILE OUT=PACKAGE_FILE  (KEY: 64 hex digits)" >&2
    exit 2
}

main() {
    "$tools/setup.sh"
    configure 0 "$run_prefix"
    "$tools/build-targets.sh" --quiet "$build" seal_package
    template=$(cached WINE_TEMPLATE)
    exec "$tools/session.sh" --prefix "$run_prefix" --template "$template" \
        --interrupted "seal: interrupted; the sealer and the Wine processes it started were ended" \
        "$tools/wine-run.sh" --from "$template" "$run_prefix" "$build/bin/seal_package.exe" "$key" \
        "$(windows_path "$in")" "$(windows_path "$out")" "$in" "$out"
}

verb_main "$@"
