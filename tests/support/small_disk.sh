#!/bin/sh
# Mounts or unmounts a 64 KiB tmpfs for the full-disk test case.
# Usage: small_disk.sh mount|unmount DIR
# Mounting needs root; where it is not allowed the case skips itself, so this
# script never fails the run.
set -u
action=$1
dir=$2

case $action in
mount)
    mkdir -p "$dir"
    mountpoint -q "$dir" && umount -l "$dir"
    mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null ||
        echo "small disk: cannot mount a tmpfs at $dir; the full-disk case will be skipped"
    ;;
unmount)
    # Lazily: the Wine server may still hold the folder open for a moment.
    mountpoint -q "$dir" && umount -l "$dir"
    rmdir "$dir" 2>/dev/null
    ;;
esac
exit 0
