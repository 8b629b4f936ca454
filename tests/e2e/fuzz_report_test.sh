#!/bin/sh
# make fuzz's last lines, when an input fails: a stand-in fuzz target, built
# with clang's libFuzzer in a build folder of the test's own, hangs on one
# input and aborts on another, each put among the inputs found before. A hang
# is reported as a timeout that names the limit of one input, an abort as a
# crash, each with the input's path and a command that replays it, which a
# shell runs as printed, in a folder whose path holds a space. About 15 s:
# the limit is 10 s.
# Usage: fuzz_report_test.sh FUZZ_SCRIPT CLANGXX
set -eu
script=$1 clangxx=$2
fail() {
    echo "fuzz_report: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz report.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/stand_in.cpp" <<'EOF'
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (input == "crash") std::abort();
  return 0;
}
EOF
cat >"$work/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(fuzz_report_test CXX)
set(CMAKE_CXX_STANDARD 20)
add_executable(codec_fuzzer stand_in.cpp)
target_compile_options(codec_fuzzer PRIVATE -fsanitize=fuzzer)
target_link_options(codec_fuzzer PRIVATE -fsanitize=fuzzer)
set_target_properties(codec_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
EOF
build=$work/build
cmake -S "$work" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" >/dev/null

# The last two lines of make fuzz with INPUT among the inputs found before.
report() {
    rm -rf "$build/fuzz/found"
    mkdir -p "$build/fuzz/found"
    printf '%s' "$1" >"$build/fuzz/found/input"
    status=0
    VANTORLEX_FUZZ_SECONDS=60 sh "$script" "$build" >"$work/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "input $1: make fuzz succeeded: $(cat "$work/out")"
    tail -n 2 "$work/out"
}

crashes=$build/fuzz/crashes
lines=$(report hang)
case $lines in
    "fuzz: FAILED: timeout: an input ran longer than 10 s, the limit for one input: $crashes/timeout-"*)
        ;;
    *) fail "a hang is not reported as a timeout: $lines" ;;
esac
lines=$(report crash)
case $lines in
    "fuzz: FAILED: crash: an input crashed the codec or broke an invariant: $crashes/crash-"*) ;;
    *) fail "an abort is not reported as a crash: $lines" ;;
esac
replay=${lines#*Replay it with }
replay=${replay%%; once fixed*}
status=0
sh -c "$replay" >"$work/replayed" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q 'deadly signal' "$work/replayed" ||
    fail "the replay command, run as printed, does not replay the crash: $replay: $(cat "$work/replayed")"
