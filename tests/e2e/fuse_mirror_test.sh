#!/bin/sh
# One file through a FUSE mirror of its folder, as sshfs or an NFS loopback
# shows it: another device and other inode numbers, so that neither the
# sharing check nor a file id can tell the two names apart. Decrypting a
# package into its own name through the mirror, either way round, sealing a
# plain file into its own name and writing a script's replies over it are
# each refused, and nothing is destroyed; decrypting into another name
# through the mirror works. Mounting needs root and /dev/fuse; without them
# the test says so and passes.
# Usage: fuse_mirror_test.sh SOURCE_DIR BUILD_DIR
# Run by tools/wine-test.sh --command, in a Wine prefix and on a screen of
# its own (WINEPREFIX, DISPLAY).
set -u
. "$(dirname "$0")/verdicts.sh"

root=$(cd "$1" && pwd) && build=$(cd "$2" && pwd) || exit 1
[ -n "${WINEPREFIX-}" ] && [ -n "${DISPLAY-}" ] || { echo "no prefix and screen of its own: run this under tools/wine-test.sh --command"; exit 1; }
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ]; then
    echo "skipped: mounting a FUSE mirror needs root and /dev/fuse"
    exit 0
fi
# Debian's Python, which python3-fusepy (tools/setup.sh) is installed for,
# whatever python3 comes first on the PATH.
python=/usr/bin/python3
"$python" -c 'import fusepy' || { echo "python3-fusepy is missing: run tools/setup.sh test"; exit 1; }
work=$build/tests/e2e/fuse_mirror
! mountpoint -q "$work/mirror" 2>/dev/null || umount -l "$work/mirror"
rm -rf "$work" && mkdir -p "$work/real" "$work/mirror" && cd "$work" || exit 1

"$python" "$root/tests/e2e/fuse_mirror.py" real mirror 2>fuse.log &
fuse=$!
unmount() {
    umount -l "$work/mirror" 2>/dev/null
    wait "$fuse" 2>/dev/null
}
trap unmount EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq 50); do
    mountpoint -q mirror && break
    sleep 0.2
done
mountpoint -q mirror || { echo "the mirror did not mount: $(cat fuse.log)"; exit 1; }

windows() { printf 'Z:%s' "$work/$1" | tr / '\\'; }
json() { windows "$1" | sed 's/\\/\\\\/g'; }
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f

head -c 3000000 /dev/urandom >real/plain.bin && cp real/plain.bin plain.copy
wine "$build/bin/seal_package.exe" "$key" "$(windows real/plain.bin)" "$(windows real/package.vxp)" \
    >/dev/null 2>&1 && cp real/package.vxp package.copy || { echo "cannot seal the package"; exit 1; }
status=0 && : >out && : >err
[ "$(stat -c %d:%i real/package.vxp)" != "$(stat -c %d:%i mirror/package.vxp)" ]
verdict "the mirror shows the package as another file"

status=0
wine "$build/bin/seal_package.exe" "$key" "$(windows real/plain.bin)" "$(windows mirror/plain.bin)" \
    >out 2>err || status=$?
[ "$status" -ne 0 ] && grep -q "is the plain file itself" err && cmp -s real/plain.bin plain.copy
verdict "seal refuses the plain file through the mirror, and keeps it"

decrypt() {
    # shellcheck disable=SC2016 # "$bytes" is the script's own key, not the shell's
    printf '{"method": "decryptPackage", "args": {"source": "%s", "destination": "%s", "key": {"$bytes": "%s"}}}\n' \
        "$(json "$1")" "$(json "$2")" "$key"
}
{
    decrypt real/package.vxp mirror/package.vxp
    decrypt mirror/package.vxp real/package.vxp
    decrypt real/package.vxp mirror/plain.out
} >script.jsonl
status=0
wine "$build/bundle/vantorlex_launcher.exe" --script "$(windows script.jsonl)" \
    --replies "$(windows replies.jsonl)" >out 2>err || status=$?
same='"message":"Destination is the source package"'
[ "$status" -eq 0 ] && [ "$(grep -c "$same" replies.jsonl)" -eq 2 ] &&
    [ "$(sed -n 3p replies.jsonl)" = '{"reply":"success","value":true,"raw":"0001"}' ] &&
    cmp -s real/package.vxp package.copy && cmp -s real/plain.out plain.copy &&
    [ "$(ls real)" = "$(printf 'package.vxp\nplain.bin\nplain.out')" ]
verdict "the package through the mirror is refused either way round; another name is written"

cp script.jsonl real/script.jsonl
status=0
wine "$build/bundle/vantorlex_launcher.exe" --script "$(windows real/script.jsonl)" \
    --replies "$(windows mirror/script.jsonl)" >out 2>err || status=$?
grep -q "is the script itself" err && cmp -s real/script.jsonl script.jsonl &&
    cmp -s real/package.vxp package.copy
verdict "replies through the mirror onto the script are refused, and the script kept"

verdicts
