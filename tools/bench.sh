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
    # A prefix of the benchmarks' own, a copy of the build's template.
    prefix=$build/bench/wineprefix
    configure 3072 "$prefix"
    "$tools/build-targets.sh" --quiet "$build" package_decryptor_bench startup_bench empty_window bundle
    template=$(cached WINE_TEMPLATE)
    # The benchmark deletes its packages when it ends, not when it is ended.
    exec "$tools/session.sh" --xvfb --prefix "$prefix" --template "$template" \
        --leftovers-if-interrupted "$build/bench_files" \
        --interrupted "bench: interrupted; its Wine programs and their Xvfb screen were ended" \
        "$tools/run-bench.sh" "$build" "$prefix" "$template"
}

verb_main "$@"
