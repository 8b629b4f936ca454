#!/bin/sh
# Starts the bundled launcher under Wine, passing the arguments on. With an X
# display it shows the window; without one it runs under Xvfb, and with no
# arguments there it runs a short demo script and prints the replies.
# Usage: run-launcher.sh BUILD_DIR [LAUNCHER ARGS...]
set -eu

build=$(cd "$1" && pwd)
shift
tools=$(cd "$(dirname "$0")" && pwd)

# A prefix of its own that lasts from one run to the next, so that a stored
# session token survives a restart; never the user's own ~/.wine.
prefix=${VANTORLEX_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/vantorlex_launcher/wineprefix}
launcher="$build/bundle/vantorlex_launcher.exe"
run() { "$tools/wine-run.sh" "$prefix" "$@"; }

if [ -n "${DISPLAY:-}" ]; then
    exec "$tools/wine-run.sh" "$prefix" "$launcher" "$@"
fi
# Windows are only possible in a Wine session that starts with the display.
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
if [ $# -gt 0 ]; then
    exec xvfb-run -a -s '-screen 0 3840x2160x24' "$tools/wine-run.sh" "$prefix" "$launcher" "$@"
fi

# No display: the demo. Paths are handed to Windows through Wine's Z: drive.
demo="$build/demo"
mkdir -p "$demo"
windows_path() { printf 'Z:%s' "$1" | tr / '\\\\'; }
json_path() { windows_path "$1" | sed 's/\\/\\\\/g'; }

# A demonstration key, sealed into a sample package right here; not a secret.
demo_key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
printf 'Hello from an AES-256-GCM package.\n' > "$demo/sample.txt"
run "$build/bin/seal_package.exe" "$demo_key" "$(windows_path "$demo/sample.txt")" \
    "$(windows_path "$demo/sample.vxpkg")"
rm -f "$demo/sample.out" "$demo/wrong.out"
WINEPREFIX=$prefix wineserver -w

cat > "$demo/script.jsonl" <<SCRIPT
{"method": "readToken"}
{"method": "deleteToken"}
{"method": "readToken"}
{"method": "writeToken", "args": "demo-token"}
{"method": "readToken"}
{"method": "getHardwareId"}
{"method": "decryptPackage", "args": {"source": "$(json_path "$demo/sample.vxpkg")", "destination": "$(json_path "$demo/sample.out")", "key": {"\$bytes": "$demo_key"}}}
{"method": "decryptPackage", "args": {"source": "$(json_path "$demo/sample.vxpkg")", "destination": "$(json_path "$demo/wrong.out")", "key": {"\$bytes": "$(printf '%064d' 0)"}}}
{"inspect": "window"}
SCRIPT

echo "No display: running the demo script under Xvfb ($demo/script.jsonl)."
status=0
xvfb-run -a -s '-screen 0 3840x2160x24' "$tools/wine-run.sh" "$prefix" "$launcher" \
    --script "$(windows_path "$demo/script.jsonl")" --replies "$(windows_path "$demo/replies.jsonl")" \
    2>"$demo/stderr.txt" || status=$?
# Wine's complaints about Xvfb going away are noise; the launcher's own lines are not.
grep -Ev '^X connection to|^XIO:|known processed' "$demo/stderr.txt" >&2 || true
echo "Launcher exit code: $status"
paste -d '\n' "$demo/script.jsonl" "$demo/replies.jsonl" | sed 'n;s/^/  -> /'
if [ -f "$demo/sample.out" ]; then
    printf 'Decrypted sample: %s' "$(cat "$demo/sample.out")"
    echo
fi
exit $status
