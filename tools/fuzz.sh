#!/bin/sh
# make fuzz: fuzzes the codec for FUZZ_SECONDS (fuzz-codec.sh).
# Usage: fuzz.sh [--check]   (FUZZ_SECONDS in VANTORLEX_FUZZ_SECONDS)
set -eu
. "$(dirname "$0")/lib.sh"

check() {
    check_build
    "$tools/check-value.sh" fuzz FUZZ_SECONDS seconds "${VANTORLEX_FUZZ_SECONDS-}"
}

main() {
    "$tools/setup.sh"
    configure 0
    "$tools/build-targets.sh" --quiet "$build" codec_fuzzer
    exec "$tools/fuzz-codec.sh" "$build"
}

verb_main "$@"
