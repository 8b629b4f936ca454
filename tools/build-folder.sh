# shellcheck shell=sh disable=SC2154 # root and tools come from lib.sh
# Sourced by lib.sh: the build folder that BUILD names (relative to the
# sources, or absolute), checked, configured for Ninja, and what its cache
# holds. The build itself: build-targets.sh.
. "$tools/disk.sh"

build_text=${VANTORLEX_BUILD-build}
case $build_text in
    /*) build=$build_text ;;
    *) build=$root/$build_text ;;
esac

# The sources' folder and the folder that BUILD names, which is a build's
# or may become one, can hold the build. No build works in a path with one
# of these characters: CMake refuses " ; # : [ ] < > in the
# files it makes, Ninja misreads $ and compiles all again every time for ?,
# a shell runs what ` encloses in a path that a tool hands to one (windres
# did, before cmake/windres.sh), and Wine's programs cannot name a file
# through " * < > ? \ or |. Others, a quote and & among
# them, are data; but Ninja finds no header through a path that holds ', &
# or ^, so the build names them by their path from the build folder
# (cmake/CompilerSettings.cmake), which must not hold one.
refused_character() { # PATH
    for character in '"' ';' '#' ':' '[' ']' '$' '`' '*' '?' '<' '>' '|' '\'; do
        case $1 in
            *"$character"*) printf '%s' "$character" && return ;;
        esac
    done
}
check_build() {
    case $root in
        *[[:cntrl:]]*) refuse "the sources' folder holds a control character: clone or move them into another folder" ;;
    esac
    character=$(refused_character "$root")
    [ -z "$character" ] ||
        refuse "the sources' folder $root holds $character, which the build cannot take in a path: clone or move them into another folder"
    [ -n "$build_text" ] || refuse "BUILD is empty: name a build folder (the default is build)"
    case $build_text in
        "~"*) refuse "BUILD=$build_text starts with ~, which only a shell expands, and not inside quotes: write the folder's path in full" ;;
        *[[:cntrl:]]*) refuse "BUILD holds a control character: name another folder" ;;
    esac
    character=$(refused_character "$build_text")
    [ -z "$character" ] ||
        refuse "BUILD=$build_text holds $character, which the build cannot take in a path: name another folder"
    character=$(refused_character "$build")
    [ -z "$character" ] ||
        refuse "the build folder $build holds $character, which the build cannot take in a path: name a folder elsewhere with BUILD=/path"
    if [ ! -e "$build" ]; then
        above=$(existing_path "$build")
        [ -d "$above" ] || refuse "BUILD=$build_text lies inside $above, which is a file, not a folder"
        return 0
    fi
    [ -d "$build" ] || refuse "BUILD=$build_text is a file, not a folder"
    [ "$(cd "$build" && pwd -P)" != "$(cd "$root" && pwd -P)" ] ||
        refuse "BUILD names the source folder: name a build folder of its own"
    is_build_folder "$build" ||
        refuse "$build holds no CMakeCache.txt, so it is no build folder, and it is not empty; left alone"
}

# Whether FOLDER is a build's, or may become one: it holds CMake's cache, or
# CMake's own folder alone (CMake makes it first and its cache last, so a
# first configuration that was interrupted leaves no cache), or nothing but
# the mount point of a test's small disk (all that rm -rf leaves while the
# disk is mounted). A folder with other things is left alone: BUILD=~ must not
# fill a home folder, nor make clean empty it.
is_build_folder() {
    [ ! -f "$1/CMakeCache.txt" ] && [ ! -d "$1/CMakeFiles" ] || return 0
    for entry in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        [ "$entry" = "$1/small_disk" ] || return 1
    done
}

# A path that the build keeps in its cache (its Wine prefix, its archive).
cached() { sed -n "s/^$1:INTERNAL=//p" "$build/CMakeCache.txt"; }

# The build folder configured for Ninja, by the configure preset of
# CMakePresets.json, with room for what the command makes: MIB more than the
# build (512 MiB for a first one, 128 for one that is there), and room for
# each PREFIX not made yet (prefix_room). A folder made by make's generator is
# configured anew.
configure() { # MIB [PREFIX...]
    why=$(folder_unwritable "$build")
    [ -z "$why" ] || fail "cannot build in $build: $why; pick another folder with BUILD=folder"
    need=$(($1 + 128))
    [ -f "$build/build.ninja" ] || need=$((need + 384))
    shift
    need_free_space "$build" "$need"
    case $(realpath -m --relative-to="$build" -- "$root") in
        *[\'\&^]*) fail "cannot build in $build: Ninja would find no header through the ' & or ^ in the path of the sources' folder $root from outside it; pick a folder inside it with BUILD=folder" ;;
    esac
    if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
        printf 'Configuring %s anew for Ninja: everything compiles again once\n' "$build"
        # The builds inside it too (the fuzz target's, the copy's of
        # dist_reproducible): CMake refuses a folder configured for another
        # generator.
        find "$build" -name CMakeCache.txt -exec grep -L -x 'CMAKE_GENERATOR:INTERNAL=Ninja' {} + |
            while IFS= read -r cache; do
                rm -rf "$cache" "$(dirname "$cache")/CMakeFiles"
            done
    fi
    if [ ! -f "$build/build.ninja" ] || [ ! -f "$build/CMakeCache.txt" ]; then
        printf 'Configuring %s\n' "$build"
        cmake -S "$root" --preset cross -B "$build" >/dev/null
    fi
    prefix_room "$need" "$@"
}

# Every Wine prefix is a copy of the build's template (tools/wine-prefix.sh):
# the template takes about 700 MB when it is not made yet; a copy 32 MiB on
# the build's disk, whose files it shares, and the template's size on
# another. NEED is what the build itself needs.
prefix_room() { # NEED [PREFIX...]
    need=$1
    shift
    [ -f "$(cached WINE_TEMPLATE)/system.reg" ] || need=$((need + 768))
    disk=$(stat -c %d "$build")
    for prefix in "$@"; do
        [ ! -f "$prefix/system.reg" ] || continue
        folder=$(existing_folder "$prefix")
        if [ "$(stat -c %d "$folder")" = "$disk" ]; then
            need=$((need + 32))
        else
            need_free_space "$folder" 768
        fi
    done
    need_free_space "$build" "$need"
}
