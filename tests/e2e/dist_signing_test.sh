#!/bin/sh
# Signing the distribution archive: a throwaway certificate signs every
# program in it, osslsigncode verifies them against that certificate, at the
# archive's fixed time; an archive made again without signing has no
# signatures left; make dist refuses a wrong request with one line before it
# builds anything. The files lie in a folder whose name a shell would parse.
# Usage: dist_signing_test.sh MAKEFILE ARCHIVE CMAKE DIST_SCRIPT...
#   DIST_SCRIPT  the arguments that make an archive, given -DARCHIVE= first
set -eu
makefile=$1 dist_archive=$2 archive_name=$(basename "$2") cmake=$3
shift 3
fail() {
    echo "dist_signing: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/it's; \$(touch x) \`id\` a"
mkdir "$folder"
cert="$folder/cert file.pem"
key="$folder/key's.pem"
make_certificate() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vantorlex test signer" \
        -addext extendedKeyUsage=codeSigning -keyout "$1" -out "$2" 2>/dev/null
}
make_certificate "$key" "$cert"
make_certificate "$folder/other key.pem" "$folder/other cert.pem"
openssl pkey -in "$key" -aes256 -passout pass:secret -out "$folder/encrypted key.pem"

# Refusals, each one line, and no build folder made.
never=$work/never-built
refused() { # EXPECTED_LINE MAKE_ARGUMENTS...
    expected=$1
    shift
    status=0
    env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -f "$makefile" dist BUILD="$never" "$@" \
        >"$work/out" 2>"$work/err" || status=$?
    lines=$(grep -v '^make: \*\*\*' "$work/err" || true)
    [ "$status" -ne 0 ] || fail "make dist $* succeeded"
    [ "$lines" = "$expected" ] || fail "make dist $*: '$lines', not '$expected'"
    [ ! -s "$work/out" ] || fail "make dist $* printed: $(cat "$work/out")"
    [ ! -e "$never" ] || fail "make dist $* went on to build"
}
refused "dist: SIGN_CERT needs SIGN_KEY too, the certificate's private key (PEM)" "SIGN_CERT=$cert"
refused "dist: SIGN_KEY needs SIGN_CERT too, the certificate (PEM)" "SIGN_KEY=$key"
refused "dist: SIGN_TIMESTAMP_URL needs SIGN_CERT and SIGN_KEY" "SIGN_TIMESTAMP_URL=http://localhost/"
refused "dist: cannot read the certificate SIGN_CERT=$folder/none.pem: there is no such file" \
    "SIGN_CERT=$folder/none.pem" "SIGN_KEY=$key"
refused "dist: cannot read the certificate SIGN_CERT=$folder: it is a folder" \
    "SIGN_CERT=$folder" "SIGN_KEY=$key"
refused "dist: cannot read the private key SIGN_KEY=$folder/none.pem: there is no such file" \
    "SIGN_CERT=$cert" "SIGN_KEY=$folder/none.pem"
refused "dist: SIGN_CERT=$key holds no PEM certificate" "SIGN_CERT=$key" "SIGN_KEY=$key"
refused "dist: SIGN_KEY=$cert holds no unencrypted PEM private key" "SIGN_CERT=$cert" "SIGN_KEY=$cert"
refused "dist: SIGN_KEY=$folder/encrypted key.pem holds no unencrypted PEM private key" \
    "SIGN_CERT=$cert" "SIGN_KEY=$folder/encrypted key.pem"
refused "dist: SIGN_KEY=$folder/other key.pem is not the private key of the certificate SIGN_CERT=$cert" \
    "SIGN_CERT=$cert" "SIGN_KEY=$folder/other key.pem"
refused "dist: SIGN_TIMESTAMP_URL=localhost is no http:// or https:// address" \
    "SIGN_CERT=$cert" "SIGN_KEY=$key" SIGN_TIMESTAMP_URL=localhost
refused "dist: SOURCE_DATE_EPOCH=yesterday is no time in seconds from 1980 on" SOURCE_DATE_EPOCH=yesterday
refused "dist: SOURCE_DATE_EPOCH=315532799 is no time in seconds from 1980 on" SOURCE_DATE_EPOCH=315532799
[ ! -e x ] && [ ! -e "$folder/x" ] || fail "a shell ran a command from a file name"
# Nor does make run its own functions in a value.
marker=$work/injected
refused "dist: cannot read the certificate SIGN_CERT=\$(shell touch $marker): there is no such file" \
    "SIGN_CERT=\$(shell touch $marker)" "SIGN_KEY=\$(shell touch $marker)" \
    "SIGN_TIMESTAMP_URL=\$(shell touch $marker)"
[ ! -e "$marker" ] || fail "make ran \$(shell) in a signing value"

# A signed archive, at a time of its own.
epoch=1700000001
signing_time=$(LC_ALL=C TZ=UTC date -d "@$epoch" '+%b %e %H:%M:%S %Y GMT')
# (CMake takes no ';' in a build folder's path: the archive lies elsewhere.)
mkdir "$work/archive"
archive=$work/archive/$archive_name
SOURCE_DATE_EPOCH=$epoch VANTORLEX_SIGN_CERT=$cert VANTORLEX_SIGN_KEY=$key \
    "$cmake" "-DARCHIVE=$archive" "$@" >/dev/null
(cd "$work/archive" && sha256sum --check --quiet "$archive_name.sha256") || fail "the signed archive does not match its SHA-256 file"
mkdir "$work/signed"
(cd "$work/signed" && cmake -E tar xf "$archive")
programs=$(cd "$work/signed" && find . -name '*.exe' -o -name '*.dll' | sort)
[ -n "$programs" ] || fail "no programs in the archive"
for program in $programs; do
    osslsigncode verify -CAfile "$cert" -in "$work/signed/$program" >"$work/verify" 2>&1 ||
        fail "$program does not verify: $(cat "$work/verify")"
    grep -q "Signing time: $signing_time" "$work/verify" ||
        fail "$program is not signed at $signing_time: $(grep 'Signing time' "$work/verify")"
done

# The same archive made again unsigned has no signatures left.
SOURCE_DATE_EPOCH=$epoch "$cmake" "-DARCHIVE=$archive" "$@" >/dev/null
mkdir "$work/unsigned"
(cd "$work/unsigned" && cmake -E tar xf "$archive")
for program in $programs; do
    ! osslsigncode verify -CAfile "$cert" -in "$work/unsigned/$program" >/dev/null 2>&1 ||
        fail "$program is still signed in an archive made without a certificate"
done
(cd "$work/archive" && sha256sum --check --quiet "$archive_name.sha256") ||
    fail "the unsigned archive does not match its SHA-256 file"

# An archive whole beside a SHA-256 file of another (a run ended between
# writing the one and the other): the next run puts the right sum beside it.
printf '%064d  %s\n' 0 "$archive_name" >"$archive.sha256"
SOURCE_DATE_EPOCH=$epoch "$cmake" "-DARCHIVE=$archive" "$@" >/dev/null
(cd "$work/archive" && sha256sum --check --quiet "$archive_name.sha256" 2>/dev/null) ||
    fail "a SHA-256 file that does not match the archive is kept"
# make dist with a certificate keeps the signed archive apart, where the
# unsigned one that every build makes leaves it alone.
build=$(dirname "$dist_archive")
signed=$build/signed/$archive_name
rm -rf "$build/signed"
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -f "$makefile" dist BUILD="$build" \
    "SIGN_CERT=$cert" "SIGN_KEY=$key" >"$work/out" 2>"$work/err" ||
    fail "make dist with a certificate failed: $(cat "$work/err")"
grep -qxF "Programs signed with the certificate $cert" "$work/out" &&
    grep -q "^$signed (.*); SHA-256 in $signed.sha256\$" "$work/out" ||
    fail "make dist with a certificate said: $(cat "$work/out")"
"$cmake" --build "$build" --target dist >/dev/null
# How many programs of ARCHIVE, unpacked into FOLDER, verify; after its
# SHA-256 file has been checked.
signed_programs() { # ARCHIVE FOLDER
    (cd "$(dirname "$1")" && sha256sum --check --quiet "$archive_name.sha256") ||
        fail "$1 does not match its SHA-256 file"
    mkdir "$2" && (cd "$2" && cmake -E tar xf "$1") || fail "cannot unpack $1"
    for program in $programs; do
        ! osslsigncode verify -CAfile "$cert" -in "$2/$program" >/dev/null 2>&1 || echo "$program"
    done | wc -l
}
[ "$(signed_programs "$signed" "$work/kept")" -eq "$(echo "$programs" | wc -l)" ] ||
    fail "a build left not every program signed in $signed"
[ "$(signed_programs "$build/$archive_name" "$work/every-build")" -eq 0 ] ||
    fail "the archive of every build is signed"
rm -rf "$build/signed"

echo "$(echo "$programs" | wc -l) programs signed and verified"
