# shellcheck shell=sh
# Sourced by the tests that check many cases in a row. Each case's conditions
# end in a verdict, so a failed one must not end the test: no set -e. A case
# leaves its status in $status and its standard output and error in the files
# out and err of the current folder, which a failed verdict shows.
#   verdict NAME   the verdict on the conditions just tested, whose status is $?
#   verdicts       ends the test: how many failed, or that all passed

failures=0
verdict() {
    if [ "$?" -eq 0 ]; then
        printf 'ok: %s\n' "$1"
    else
        printf 'FAIL: %s (exited with %s)\n' "$1" "${status-?}"
        sed 's/^/  out: /' out
        sed 's/^/  err: /' err
        failures=$((failures + 1))
    fi
}

verdicts() {
    [ "$failures" -eq 0 ] || { printf '%s checks failed\n' "$failures"; exit 1; }
    echo "all checks passed"
}
