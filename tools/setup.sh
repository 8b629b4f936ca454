#!/bin/sh
# Installs the Debian packages that are missing, and only those: the ones the
# build, the tests and the launcher need, and those of the named extras.
# Every build makes the distribution archive (zip), and the tests sign and
# verify it (osslsigncode, openssl) and read its entries (unzip).
# Usage: setup.sh [run] [test] [bench]
#   run    checks that an X display can be opened (x11-utils)
#   test   mounts a FUSE mirror of a folder (fuse3, python3-fusepy) and reads
#          the icon with other tools (python3, icoutils, pngcheck)
#   bench  draws the benchmark's plot (python3-matplotlib)
set -eu

packages="cmake make ninja-build shellcheck g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine xvfb xauth googletest nlohmann-json3-dev clang libclang-rt-14-dev zip unzip osslsigncode openssl"
for extra in "$@"; do
    case $extra in
        run) packages="$packages x11-utils" ;;
        test) packages="$packages fuse3 python3-fusepy python3 icoutils pngcheck" ;;
        bench) packages="$packages python3-matplotlib" ;;
        *) echo "setup: no extra called $extra" >&2; exit 2 ;;
    esac
done

installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }
missing=""
for package in $packages; do
    installed "$package" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "setup: please install as root:$missing" >&2
    exit 1
fi

echo "setup: installing$missing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
# shellcheck disable=SC2086 # one word for each package
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
