#!/bin/bash
# make run's demo, without a display, inside the run's session: a small
# sample package sealed with a demonstration key, then a script of all five
# methods, each call printed with its reply below it, then the decrypted
# sample. The demo deletes the stored token and writes its own, so it runs in
# a Wine prefix of its own, PREFIX: a token stored in the run prefix stays.
# Usage: run-demo.sh BUILD PREFIX
set -euo pipefail
VANTORLEX_VERB=run
. "$(dirname "$0")/lib.sh"
. "$tools/wine-paths.sh"

build=$1 prefix=$2
folder=$build/demo
mkdir -p "$folder"
json_path() { windows_path "$1" | sed 's/\\/\\\\/g'; }

printf 'No display: the demo script runs under Xvfb, in a Wine prefix of its own (%s), so that a token stored in the run prefix stays as it is.\n' "$prefix"
# Not a secret: it is printed in the script below.
demo_key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
printf 'Hello from an AES-256-GCM package.\n' >"$folder/sample.txt"
"$tools/wine-run.sh" --from "$(cached WINE_TEMPLATE)" "$prefix" "$build/bin/seal_package.exe" "$demo_key" \
    "$(windows_path "$folder/sample.txt")" "$(windows_path "$folder/sample.vxpkg")" >/dev/null ||
    fail "cannot seal the demo's sample package $folder/sample.vxpkg"
rm -f "$folder/sample.out" "$folder/wrong.out"

cat >"$folder/script.jsonl" <<SCRIPT
{"method": "readToken"}
{"method": "deleteToken"}
{"method": "readToken"}
{"method": "writeToken", "args": "demo-token"}
{"method": "readToken"}
{"method": "getHardwareId"}
{"method": "decryptPackage", "args": {"source": "$(json_path "$folder/sample.vxpkg")", "destination": "$(json_path "$folder/sample.out")", "key": {"\$bytes": "$demo_key"}}}
{"method": "decryptPackage", "args": {"source": "$(json_path "$folder/sample.vxpkg")", "destination": "$(json_path "$folder/wrong.out")", "key": {"\$bytes": "$(printf '%064d' 0)"}}}
{"inspect": "window"}
SCRIPT

printf 'Each line of %s, then its reply:\n' "$folder/script.jsonl"
"$tools/run-launch.sh" --report "$folder/script.jsonl" "$folder/replies.jsonl" "$folder/replies.jsonl" show \
    "$("$tools/run-replies.sh" stamp "$folder/replies.jsonl")" "$prefix" "$build/bundle/vantorlex_launcher.exe" \
    --script "$(windows_path "$folder/script.jsonl")" --replies "$(windows_path "$folder/replies.jsonl")"
printf 'Decrypted sample: %s\n' "$(cat "$folder/sample.out")"
