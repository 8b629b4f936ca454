#!/bin/sh
# make build, and a bare make: builds everything but the distribution archive
# (make dist), then says what to run next.
# Usage: build.sh [--check]
set -eu
. "$(dirname "$0")/lib.sh"

check() { check_build; }

main() {
    "$tools/setup.sh"
    configure 0
    "$tools/build-targets.sh" "$build"
    printf '%s\n' "Built in $build. Next: make run starts the launcher (a demo without a display), make test runs the tests; make help lists every command."
}

verb_main "$@"
