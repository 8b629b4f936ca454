#!/bin/sh
# Fuzzes the standard codec with libFuzzer for FUZZ_SECONDS (default 300),
# starting from the corpus kept in embedding/fuzz/corpus. New inputs go to
# BUILD/fuzz/found (kept from run to run), a failing input to BUILD/fuzz/crashes.
# Usage: fuzz-codec.sh BUILD
set -eu
build=$(cd "$1" && pwd)
# make fuzz hands FUZZ_SECONDS on as typed, under a name of its own.
seconds=${VANTORLEX_FUZZ_SECONDS:-${FUZZ_SECONDS:-300}}
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$build/fuzz/codec_fuzzer
kept=$root/embedding/fuzz/corpus
found=$build/fuzz/found
crashes=$build/fuzz/crashes
log=$build/fuzz/last-run.log

cmake --build "$build" --target codec_fuzzer >/dev/null
mkdir -p "$found" "$crashes"
rm -f "$crashes"/*

# WORDS as a shell reads them back: the commands below are to be pasted.
shell_words() {
    line=""
    for word; do
        case $word in
            *[!A-Za-z0-9_./=:+-]*) word="'$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'" ;;
        esac
        line="${line:+$line }$word"
    done
    printf '%s' "$line"
}

# The limits of one input; libFuzzer names a failing input after what it broke.
input_seconds=10
input_megabytes=2048

echo "fuzz: $seconds s on the codec; full log in $log"
# New inputs are written to the first folder only.
status_file=$build/fuzz/last-run.status
{
    status=0
    "$fuzzer" -max_total_time="$seconds" -timeout="$input_seconds" -rss_limit_mb="$input_megabytes" \
        -print_final_stats=1 -dict="$root/embedding/fuzz/codec.dict" -artifact_prefix="$crashes/" \
        "$found" "$kept" 2>&1 || status=$?
    echo "$status" >"$status_file"
} | tee "$log" | grep --line-buffered -E 'INITED|pulse|DONE|ERROR|SUMMARY|Broken invariant|^stat::' || true
status=$(cat "$status_file")

if [ "$status" -ne 0 ]; then
    input=$(find "$crashes" -type f | head -n 1)
    case ${input##*/} in
        timeout-*) what="timeout: an input ran longer than $input_seconds s, the limit for one input" ;;
        oom-*) what="out of memory: an input took the fuzzer past its limit of $input_megabytes MB" ;;
        leak-*) what="leak: an input leaked memory" ;;
        crash-*) what="crash: an input crashed the codec or broke an invariant" ;;
        *)
            echo "fuzz: FAILED: libFuzzer stopped with status $status and left no input behind; see $log"
            exit 1
            ;;
    esac
    echo "fuzz: FAILED: $what: $input"
    echo "Replay it with $(shell_words "$fuzzer" -timeout="$input_seconds" "$input"); once fixed, copy it into embedding/fuzz/corpus."
    exit 1
fi
echo "fuzz: no failure; $(find "$found" -type f | wc -l) inputs in $found."
echo "To keep those that add coverage in the repository's corpus:"
echo "  $(shell_words "$fuzzer" -merge=1 "$kept" "$found")"
