#!/bin/sh
# make bench: the benchmarks of the package decryptor and of the start-up,
# under an Xvfb screen, in the tests' Wine prefix (run-bench.sh).
# Usage: bench.sh [--check]
set -eu
. "$(dirname "$0")/lib.sh"

check() { check_build; }

main() {
    "$tools/setup.sh" bench
    # The decryption benchmark needs 3 GiB for its packages for a while.
    configure 3072 "$build/wineprefix"
    "$tools/build-targets.sh" --quiet "$build" package_decryptor_bench startup_bench empty_window bundle
    prefix=$(cached TEST_WINE_PREFIX)
    exec "$tools/session.sh" --xvfb --prefix "$prefix" \
        --interrupted "bench: interrupted; its Wine programs and their Xvfb screen were ended" \
        "$tools/run-bench.sh" "$build" "$prefix"
}

verb_main "$@"
