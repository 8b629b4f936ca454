#!/bin/sh
# The distribution archive as a user gets it: checked against its SHA-256
# file, unpacked into an empty folder, and the launcher run from there by the
# end-to-end tests.
# Usage: dist_test.sh ARCHIVE E2E_TESTS OBJDUMP RUNNER...
#   RUNNER  the command that runs a test program under Wine
set -eu
archive=$1 e2e_tests=$2 objdump=$3
shift 3
name=$(basename "$archive" .zip)
fail() {
    echo "dist_test: $*" >&2
    exit 1
}

(cd "$(dirname "$archive")" && sha256sum --check --quiet "$name.zip.sha256") ||
    fail "the archive does not match its SHA-256 file"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$archive")
[ "$(ls -A "$unpacked")" = "$name" ] || fail "the archive holds $(ls -A "$unpacked" | tr '\n' ' '), not the one folder $name"

bundle=$unpacked/$name
for file in vantorlex_launcher.exe flutter_windows.dll data/flutter_assets data/icudtl.dat data/app.so; do
    [ -e "$bundle/$file" ] || fail "no $file in the archive"
done
for program in vantorlex_launcher.exe flutter_windows.dll; do
    ! "$objdump" -h "$bundle/$program" | grep -q '\.debug' || fail "$program still has debug sections"
done

VANTORLEX_E2E_BUNDLE=$(printf 'Z:%s' "$bundle" | tr / '\\')
export VANTORLEX_E2E_BUNDLE
"$@" "$e2e_tests" --gtest_color=no \
    --gtest_filter='LauncherTest.ServesEveryMethodThroughTheWholeChain:LauncherTest.OpensTheWindowAtItsPlaceAndSize:LauncherImageTest.*'
