#!/bin/sh
# The distribution archive as a user gets it: checked against its SHA-256
# file, unpacked into an empty folder, its README and licences read, and the
# launcher run from there by the end-to-end tests.
# Usage: dist_test.sh ARCHIVE E2E_TESTS OBJDUMP LINK_MAP... -- RUNNER...
#   LINK_MAP  the linker's map of a program in the archive
#   RUNNER    the command that runs a test program under Wine
set -eu
archive=$1 e2e_tests=$2 objdump=$3
shift 3
link_maps=""
while [ "$1" != -- ]; do
    link_maps="$link_maps$1
"
    shift
done
shift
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

# The notices name the Debian package of every library that the programs
# hold code of (in ld's maps: an archive's members as ARCHIVE(MEMBER), object
# files as LOAD FILE), and hold every line of the licences that the
# packages' copyright files state for that code, and for the JSON library,
# which is headers only.
notices=$bundle/THIRD_PARTY_NOTICES.txt
printf '%s' "$link_maps" | while IFS= read -r map; do
    grep -oE '/usr/[^ ()]*\.a\(|^LOAD /usr/[^ ]*\.o$' "$map" | sed 's/^LOAD //; s/($//'
done | sort -u | while IFS= read -r library; do
    package=$(dpkg -S "$(realpath -s "$library")" 2>/dev/null | cut -d : -f 1)
    [ -n "$package" ] || fail "no Debian package holds $library, which a program holds code of"
    grep -qF "$package" "$notices" ||
        fail "THIRD_PARTY_NOTICES.txt does not name the package $package, whose $library a program holds"
done
# The text of a licence in a copyright file: the lines of the stanza
# "License: NAME" (DEP-5), or from the line START to the line that starts
# with END.
licence_lines() { # FILE NAME [START END]
    if [ -z "$3" ]; then
        sed -n "/^License: $2\$/,/^[^ ]/ { /^ /p }" "$1" | sed 's/^ //; /^\.$/d'
    else
        sed -n "/^$3\$/,/^$4/p" "$1"
    fi
}
while IFS='|' read -r package licence start end; do
    copyright=/usr/share/doc/$package/copyright
    if [ ! -f "$copyright" ]; then
        echo "dist_test: no $copyright: the licence $licence is not compared"
        continue
    fi
    licence_lines "$copyright" "$licence" "$start" "$end" | while IFS= read -r line; do
        grep -qF -- "$line" "$notices" ||
            fail "THIRD_PARTY_NOTICES.txt lacks a line of $package's licence $licence: $line"
    done
done <<'LICENCES'
mingw-w64-x86-64-dev|ZPL-2.1
mingw-w64-x86-64-dev|Lucent
mingw-w64-x86-64-dev|David-Gay
mingw-w64-x86-64-dev|Keith-Marshall
mingw-w64-x86-64-dev|expat
mingw-w64-x86-64-dev|BSD-3-clause-Lockless
gcc-mingw-w64-x86-64-posix|GCC Runtime Library Exception|GCC RUNTIME LIBRARY EXCEPTION|presumption that third-party
nlohmann-json3-dev|Expat
LICENCES
grep -q "Niels Lohmann" "$notices" || fail "THIRD_PARTY_NOTICES.txt does not name the JSON library's author"

for program in vantorlex_launcher.exe flutter_windows.dll; do
    ! "$objdump" -h "$bundle/$program" | grep -q '\.debug' || fail "$program still has debug sections"
done

VANTORLEX_E2E_BUNDLE=$(printf 'Z:%s' "$bundle" | tr / '\\')
export VANTORLEX_E2E_BUNDLE
"$@" "$e2e_tests" --gtest_color=no \
    --gtest_filter='LauncherTest.ServesEveryMethodThroughTheWholeChain:LauncherTest.OpensTheWindowAtItsPlaceAndSize:LauncherImageTest.*'
