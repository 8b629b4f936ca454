# shellcheck shell=sh
# Sourced where Wine prefixes are made: one prefix made by Wine itself, the
# template, which no program runs in, and every other prefix a copy of it
# that costs little disk and well under a second.
#   make_prefix PREFIX [TEMPLATE [fixed-serial]]  makes PREFIX, once, under
#       a lock: with wineboot, or as a copy of TEMPLATE (make_template
#       first), with the serial of fix_serial when asked
#   make_template TEMPLATE         makes TEMPLATE with wineboot, once for
#       each Wine version
#   copy_prefix TEMPLATE COPY      copies a made prefix to COPY, a new path
#   fix_serial PREFIX              gives its C: the volume serial 10
#   own_files PREFIX               makes each file of it its own, before
#       Wine updates it (below)
#   wine_environment PREFIX        sets Wine's variables for PREFIX

wine_environment() {
    WINEPREFIX=$1
    WINEDEBUG=-all
    # Keeps Wine from offering to install wine-mono and wine-gecko.
    WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
}

# Wine updates a prefix when the time in its .update-timestamp is not that
# of the installed wine.inf (a new Wine version), and writes its programs
# and libraries in the prefix again, in place: through a hard link, into
# every prefix that shares them.
wine_inf=/usr/share/wine/wine.inf
prefix_is_current() {
    # Wine writes it with a CR LF.
    stamp=$(tr -d '\r\n' 2>/dev/null <"$1/.update-timestamp") || return 1
    [ "$stamp" = disable ] || [ "$stamp" = "$(stat -c %Y "$wine_inf" 2>/dev/null)" ]
}

# A prefix is whole once Wine has written its registry, unless its making
# is under way or was cut short: PREFIX.creating says so.
prefix_is_whole() { [ -f "$1/system.reg" ] && [ ! -e "$1.creating" ]; }

# A copy that shares the template's blocks where the file system can
# (reflink), and otherwise the bulk of its 700 MB, Wine's own programs and
# libraries (which Wine writes only when it updates the prefix), as hard
# links; every other file (the registry, win.ini, whatever a program may
# write in place) a copy of its own. Across file systems, a full copy.
copy_prefix() { # TEMPLATE COPY
    cp -a --reflink=always "$1" "$2" 2>/dev/null && return 0
    rm -rf "$2"
    if cp -al "$1" "$2" 2>/dev/null; then
        (cd "$2" && find . -type f ! '(' -path './drive_c/windows/*' '(' -iname '*.dll' -o -iname '*.exe' \
            -o -iname '*.com' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.cpl' \
            -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.tlb' -o -iname '*.nls' ')' ')' \
            -exec sh -c 'for file; do cp -p "$file" "$file.own" && mv -f "$file.own" "$file"; done' sh '{}' +)
        return
    fi
    rm -rf "$2"
    cp -a "$1" "$2"
}

own_files() {
    find "$1" -type f -links +1 -exec sh -c '
        for file; do cp -p "$file" "$file.own" && mv -f "$file.own" "$file"; done' sh '{}' +
}

# Wine reads the serial of C: from drive_c/.windows-serial.
fix_serial() { printf '0000000a\n' >"$1/drive_c/.windows-serial"; }

# PREFIX.creating is written before the prefix is made and removed once it
# is whole: a making cut short is started again from nothing. Wine's messages
# go to PREFIX.creating.log, kept when wineboot fails. Several runners may
# start at once: the lock on the folder that holds the prefix lets one make
# it, leaves no file behind, and is held until every process of the making
# has ended (session.sh takes it before it removes one cut short).
make_prefix() { # PREFIX [TEMPLATE [fixed-serial]]
    if [ -n "${2-}" ]; then
        make_template "$2" || return
    fi
    prefix_is_whole "$1" && return 0
    mkdir -p "$(dirname "$1")"
    {
        flock 9
        prefix_is_whole "$1" || make_prefix_locked "$@"
    } 9<"$(dirname "$1")"
}

make_prefix_locked() { # PREFIX [TEMPLATE [fixed-serial]]
    if [ -e "$1.creating" ]; then
        rm -rf "$1"
    elif [ -n "${2-}" ] && [ -e "$1" ] && ! rmdir "$1" 2>/dev/null; then
        printf 'wine-run: cannot make the Wine prefix %s: the folder is there and holds no prefix; left alone\n' "$1" >&2
        return 1
    fi
    printf '%s\n' "$$" >"$1.creating"
    if [ -n "${2-}" ]; then
        copy_prefix "$2" "$1" || return
        [ "${3-}" != fixed-serial ] || fix_serial "$1"
        rm "$1.creating"
        return
    fi
    printf 'Creating the Wine prefix %s (once; 8 to 20 s).\n' "$1" >&2
    # A program that crashes gets Wine's backtrace on its error stream and
    # ends, not a dialog that waits for good on a screen nobody looks at.
    if (wine_environment "$1" && wineboot -i &&
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
        wineserver -w) >"$1.creating.log" 2>&1; then
        [ "${3-}" != fixed-serial ] || fix_serial "$1"
        rm "$1.creating" "$1.creating.log"
    else
        printf "wine-run: cannot create the Wine prefix %s (wineboot failed; Wine's messages are in %s.creating.log); the next run tries again\n" "$1" "$1" >&2
        return 1
    fi
}

# The template is made anew for a new Wine version; the copies made from the
# old one keep its files.
make_template() { # TEMPLATE
    prefix_is_whole "$1" && prefix_is_current "$1" && return 0
    mkdir -p "$(dirname "$1")"
    {
        flock 9
        if ! prefix_is_whole "$1" || ! prefix_is_current "$1"; then
            # An older Wine's: whole, and nothing marks it.
            [ -e "$1.creating" ] || rm -rf "$1"
            make_prefix_locked "$1"
        fi
    } 9<"$(dirname "$1")"
}
