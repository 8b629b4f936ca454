#!/bin/sh
# make dist: builds the distribution archive, signed when a certificate and
# its key are given, and says where it is and whether it is signed.
# Usage: dist.sh [--check]
# The request comes from the environment, as the user gave it:
#   VANTORLEX_SIGN_CERT, VANTORLEX_SIGN_KEY  PEM files, relative to the
#       current folder or absolute
#   VANTORLEX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server
#   VANTORLEX_SOURCE_DATE_EPOCH  the archive's time, when it is not the last
#       commit's
set -eu
. "$(dirname "$0")/lib.sh"
cert=${VANTORLEX_SIGN_CERT-}
key=${VANTORLEX_SIGN_KEY-}
timestamp_url=${VANTORLEX_SIGN_TIMESTAMP_URL-}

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

check() {
    check_build
    "$tools/check-value.sh" dist SOURCE_DATE_EPOCH epoch "${VANTORLEX_SOURCE_DATE_EPOCH-${SOURCE_DATE_EPOCH-}}"
    if [ -z "$cert$key" ]; then
        [ -z "$timestamp_url" ] || refuse "SIGN_TIMESTAMP_URL needs SIGN_CERT and SIGN_KEY"
        return 0
    fi
    [ -n "$key" ] || refuse "SIGN_CERT needs SIGN_KEY too, the certificate's private key (PEM)"
    [ -n "$cert" ] || refuse "SIGN_KEY needs SIGN_CERT too, the certificate (PEM)"
    why=$(unreadable "$cert")
    [ -z "$why" ] || refuse "cannot read the certificate SIGN_CERT=$cert: $why"
    why=$(unreadable "$key")
    [ -z "$why" ] || refuse "cannot read the private key SIGN_KEY=$key: $why"
    cert_public=$(openssl x509 -noout -pubkey -in "$cert" 2>/dev/null) ||
        refuse "SIGN_CERT=$cert holds no PEM certificate"
    # An empty password: an encrypted key fails here instead of asking for one.
    key_public=$(openssl pkey -pubout -passin pass: -in "$key" 2>/dev/null) ||
        refuse "SIGN_KEY=$key holds no unencrypted PEM private key"
    [ "$cert_public" = "$key_public" ] ||
        refuse "SIGN_KEY=$key is not the private key of the certificate SIGN_CERT=$cert"
    "$tools/check-value.sh" dist SIGN_TIMESTAMP_URL url "$timestamp_url"
}

absolute() {
    case $1 in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "$PWD" "$1" ;;
    esac
}

# Signed, the archive lies apart from the unsigned one that make dist makes
# without a certificate. The build runs in another folder.
main() {
    "$tools/setup.sh"
    configure 0
    if [ -n "${VANTORLEX_SOURCE_DATE_EPOCH-}" ]; then
        export SOURCE_DATE_EPOCH="$VANTORLEX_SOURCE_DATE_EPOCH"
    fi
    target=dist
    archive=$(cached DIST_ARCHIVE)
    if [ -n "$cert" ]; then
        VANTORLEX_SIGN_CERT=$(absolute "$cert")
        VANTORLEX_SIGN_KEY=$(absolute "$key")
        export VANTORLEX_SIGN_CERT VANTORLEX_SIGN_KEY
        target=dist_signed
        archive=$(cached DIST_SIGNED_ARCHIVE)
    fi
    "$tools/build-targets.sh" --quiet "$build" "$target"
    printf '%s (%s); SHA-256 in %s.sha256\n' "$archive" "$(du -h "$archive" | cut -f1)" "$archive"
    if [ -n "$cert" ]; then
        printf 'Programs signed with the certificate %s\n' "$cert"
    else
        echo "Programs unsigned: make dist SIGN_CERT=cert.pem SIGN_KEY=key.pem signs them, in an archive of their own"
    fi
}

verb_main "$@"
