#!/bin/sh
# make dist: builds the distribution archive, signed when a certificate and
# its key are given, and says where it is and whether it is signed.
# Usage: make-dist.sh --check   checks the request alone
#        make-dist.sh BUILD     checks it, then builds the archive in BUILD
# The request comes from the environment, as the user gave it:
#   VANTORLEX_SIGN_CERT, VANTORLEX_SIGN_KEY  PEM files, relative to the
#       current folder or absolute
#   VANTORLEX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server
#   SOURCE_DATE_EPOCH  the archive's time, when it is not the last commit's
set -eu
cert=${VANTORLEX_SIGN_CERT-}
key=${VANTORLEX_SIGN_KEY-}
timestamp_url=${VANTORLEX_SIGN_TIMESTAMP_URL-}

fail() {
    printf 'dist: %s\n' "$*" >&2
    exit 2
}

# Why PATH is no file to read, or nothing.
unreadable() {
    if [ ! -e "$1" ]; then
        echo "there is no such file"
    elif [ -d "$1" ]; then
        echo "it is a folder"
    elif [ ! -r "$1" ]; then
        echo "it cannot be read"
    fi
}

check_request() {
    "$(dirname "$0")/check-value.sh" dist SOURCE_DATE_EPOCH epoch "${SOURCE_DATE_EPOCH-}"
    if [ -z "$cert$key" ]; then
        [ -z "$timestamp_url" ] || fail "SIGN_TIMESTAMP_URL needs SIGN_CERT and SIGN_KEY"
        return 0
    fi
    [ -n "$key" ] || fail "SIGN_CERT needs SIGN_KEY too, the certificate's private key (PEM)"
    [ -n "$cert" ] || fail "SIGN_KEY needs SIGN_CERT too, the certificate (PEM)"
    why=$(unreadable "$cert")
    [ -z "$why" ] || fail "cannot read the certificate SIGN_CERT=$cert: $why"
    why=$(unreadable "$key")
    [ -z "$why" ] || fail "cannot read the private key SIGN_KEY=$key: $why"
    cert_public=$(openssl x509 -noout -pubkey -in "$cert" 2>/dev/null) ||
        fail "SIGN_CERT=$cert holds no PEM certificate"
    # An empty password: an encrypted key fails here instead of asking for one.
    key_public=$(openssl pkey -pubout -passin pass: -in "$key" 2>/dev/null) ||
        fail "SIGN_KEY=$key holds no unencrypted PEM private key"
    [ "$cert_public" = "$key_public" ] ||
        fail "SIGN_KEY=$key is not the private key of the certificate SIGN_CERT=$cert"
    "$(dirname "$0")/check-value.sh" dist SIGN_TIMESTAMP_URL url "$timestamp_url"
}

absolute() {
    case $1 in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "$PWD" "$1" ;;
    esac
}

check_request
[ "$1" = --check ] && exit 0
build=$1

# Signed, the archive lies apart from the unsigned one that every build
# makes. The build runs in another folder.
target=dist
archive_entry=DIST_ARCHIVE
if [ -n "$cert" ]; then
    VANTORLEX_SIGN_CERT=$(absolute "$cert")
    VANTORLEX_SIGN_KEY=$(absolute "$key")
    export VANTORLEX_SIGN_CERT VANTORLEX_SIGN_KEY
    target=dist_signed
    archive_entry=DIST_SIGNED_ARCHIVE
fi
"$(dirname "$0")/build-targets.sh" "$build" "$target"

archive=$(sed -n "s/^$archive_entry:INTERNAL=//p" "$build/CMakeCache.txt")
printf '%s (%s); SHA-256 in %s.sha256\n' "$archive" "$(du -h "$archive" | cut -f1)" "$archive"
if [ -n "$cert" ]; then
    printf 'Programs signed with the certificate %s\n' "$cert"
else
    echo "Programs unsigned: make dist SIGN_CERT=cert.pem SIGN_KEY=key.pem signs them, in an archive of their own"
fi
