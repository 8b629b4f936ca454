#!/bin/sh
# Installs the Debian packages the build, the tests and the launcher need,
# and only those that are missing.
set -eu

packages="cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine xvfb xauth googletest nlohmann-json3-dev clang libclang-rt-14-dev"

missing=""
for package in $packages; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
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
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
