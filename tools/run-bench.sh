#!/bin/sh
# The benchmarks one phase after another, then their summary and plot. Run by
# make bench inside an Xvfb session; fails as soon as a phase measures nothing.
# Usage: run-bench.sh BUILD_DIR PREFIX TEMPLATE
#   PREFIX  the benchmarks' Wine prefix, made as a copy of TEMPLATE
set -eu

build=$1 prefix=$2 template=$3
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-paths.sh"
figures=$build/bench
# Whichever runs first makes the prefix, so the serial is fixed here too.
run() { "$tools/wine-run.sh" --from "$template" --fixed-serial "$prefix" "$@"; }
fail() {
    echo "bench: $*" >&2
    exit 1
}

mkdir -p "$figures"
# Figures of an earlier run must not pass for this run's.
rm -f "$figures/package_decryptor.json" "$figures/startup.json" "$figures/decryptor_throughput.png"

echo "== 1/3 Package decryption: several minutes, and 3 GiB free in $build for a while =="
run "$build/bin/package_decryptor_bench.exe" --json "$(windows_path "$figures/package_decryptor.json")" ||
    fail "the package decryption benchmark failed (exit code $?)"

echo
echo "== 2/3 Start-up of the launcher =="
run "$build/bin/startup_bench.exe" "$(windows_path "$build/bundle/vantorlex_launcher.exe")" \
    "$(windows_path "$build/bin/empty_window.exe")" --json "$(windows_path "$figures/startup.json")" ||
    fail "the start-up benchmark failed (exit code $?)"

echo
echo "== 3/3 Summary =="
/usr/bin/python3 "$tools/bench_report.py" "$figures"
