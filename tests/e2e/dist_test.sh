#!/bin/sh
# The distribution archive as a user gets it: checked against its SHA-256
# file, unpacked into an empty folder, its README and licences read, and the
# launcher run from there by the end-to-end tests.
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
top=$(find "$unpacked" -mindepth 1 -maxdepth 1 -printf '%f ')
[ "$top" = "$name " ] || fail "the archive holds ${top}not the one folder $name"

bundle=$unpacked/$name
for file in README.txt THIRD_PARTY_NOTICES.txt vantorlex_launcher.exe flutter_windows.dll data/flutter_assets \
    data/icudtl.dat data/app.so; do
    [ -e "$bundle/$file" ] || fail "no $file in the archive"
done

# The README, for Notepad: CRLF line ends, the version the archive is named
# after, and every file of the bundle (a file in data/flutter_assets through
# its folder) in Windows' spelling.
readme=$bundle/README.txt
[ "$(grep -c "$(printf '\r')\$" "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without CRLF"
version=${name#vantorlex_launcher-}
version=${version%-windows-x64}
[ "$(head -n 1 "$readme")" = "$(printf 'vantorlex_launcher %s\r' "$version")" ] ||
    fail "README.txt does not start with the version $version: $(head -n 1 "$readme")"
(cd "$bundle" && find . -type f ! -name README.txt | sed 's|^\./||') | while read -r file; do
    case $file in data/flutter_assets/*) file=data/flutter_assets/ ;; esac
    grep -qF "$(printf '%s' "$file" | tr / '\\')" "$readme" || fail "README.txt does not mention $file"
done
grep -q "certutil -hashfile $name.zip SHA256" "$readme" && grep -q "Get-FileHash $name.zip" "$readme" ||
    fail "README.txt does not say how to check the archive against its SHA-256 on Windows"

# The JSON library's licence travels with the engine that links it: every
# line of it as Debian's package of the library states it.
notices=$bundle/THIRD_PARTY_NOTICES.txt
copyright=/usr/share/doc/nlohmann-json3-dev/copyright
if [ -f "$copyright" ]; then
    sed -n '/^License: Expat$/,/^$/ { /^ /p }' "$copyright" | sed 's/^ //; /^\.$/d' | while IFS= read -r line; do
        grep -qF "$line" "$notices" || fail "THIRD_PARTY_NOTICES.txt lacks the MIT licence's line: $line"
    done
    grep -q "Niels Lohmann" "$notices" || fail "THIRD_PARTY_NOTICES.txt does not name the JSON library's author"
else
    echo "dist_test: no $copyright: the JSON library's licence is not compared"
fi

for program in vantorlex_launcher.exe flutter_windows.dll; do
    ! "$objdump" -h "$bundle/$program" | grep -q '\.debug' || fail "$program still has debug sections"
done

VANTORLEX_E2E_BUNDLE=$(printf 'Z:%s' "$bundle" | tr / '\\')
export VANTORLEX_E2E_BUNDLE
"$@" "$e2e_tests" --gtest_color=no \
    --gtest_filter='LauncherTest.ServesEveryMethodThroughTheWholeChain:LauncherTest.OpensTheWindowAtItsPlaceAndSize:LauncherImageTest.*'
