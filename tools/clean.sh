#!/bin/sh
# make clean: removes the build folder, once what an ended test left mounted
# in it is unmounted. Only a build's folder (lib.sh): BUILD=~ must not empty
# a home folder.
# Usage: clean.sh [--check]
set -eu
. "$(dirname "$0")/lib.sh"

check() { check_build; }

main() {
    if [ ! -e "$build" ]; then
        printf 'Nothing to remove: %s does not exist\n' "$build"
        return 0
    fi
    # The list output names a mount as it is; the raw one writes a space as \x20.
    findmnt -lno TARGET | while IFS= read -r mount; do
        case $mount in "$build"/*) umount -l "$mount" ;; esac
    done
    printf 'Removing %s\n' "$build"
    rm -rf "$build"
}

verb_main "$@"
