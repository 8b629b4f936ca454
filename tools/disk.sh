# shellcheck shell=sh
# Sourced where files are written: why a file or folder cannot be written,
# and the free space of a disk, both as whoever runs this sees them.

# Why the file at PATH cannot be written ("file"), or a file made in the
# folder PATH ("folder"); nothing when it can. Trying is the one test that
# holds for root too, whom file modes do not stop; an existing file is opened
# to append nothing, so it stays as it is.
write_refusal() { # PATH file|folder
    if [ "$2" = file ]; then
        error=$(LC_ALL=C sh -c ': >>"$1"' sh "$1" 2>&1) && return 0
    else
        error=$(LC_ALL=C mktemp "$1/.write-check.XXXXXX" 2>&1) && { rm -f "$error"; return 0; }
    fi
    case ${error##*: }:$2 in
        "Read-only file system:file") echo "it is on a read-only file system" ;;
        "Read-only file system:folder") echo "the folder $1 is on a read-only file system" ;;
        "Permission denied:file") echo "it is read-only" ;;
        "Permission denied:folder") echo "the folder $1 is read-only" ;;
        "No space left on device:"*) echo "the disk is full" ;;
        # As in /proc: the folder is there, but its file system makes no files.
        "No such file or directory:folder") echo "the folder $1 takes no new files (its file system is $(stat -f -c %T -- "$1"))" ;;
        *) echo "${error##*: }" ;;
    esac
}

# The nearest folder from PATH up that exists: where PATH would be made.
existing_folder() {
    folder=$1
    while [ ! -d "$folder" ]; do folder=$(dirname -- "$folder"); done
    printf '%s' "$folder"
}

# The nearest path from PATH up that exists, a folder or not.
existing_path() {
    nearest=$1
    while [ ! -e "$nearest" ]; do nearest=$(dirname -- "$nearest"); done
    printf '%s' "$nearest"
}

# Why nothing can be written in FOLDER, or where it would be made.
folder_unwritable() { write_refusal "$(existing_folder "$1")" folder; }

# Blocks free on the disk of PATH, then their size, for whoever runs this:
# root may also use the blocks kept back for it.
free_blocks() {
    [ "$(id -u)" -eq 0 ] && free='%f' || free='%a'
    stat -f -c "$free %S" -- "$(existing_folder "$1")"
}
free_mib() {
    set -- "$(free_blocks "$1")"
    echo $((${1% *} * ${1#* } / 1048576))
}

# Ends the command with one line when the disk of FOLDER has less than MIB
# free: a build that runs out of space fails in every step after it.
need_free_space() { # FOLDER MIB
    free=$(free_mib "$1")
    [ "$free" -ge "$2" ] ||
        fail "only $free MiB free on the disk of $1, and this needs about $2 MiB: free some space there, or pick another folder with BUILD=folder"
}
