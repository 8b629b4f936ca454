#!/bin/sh
# The Wine prefixes that copy the build's template (tools/wine-prefix.sh):
# a copy shares Wine's programs and libraries with the template and owns
# every other file, so that nothing a program does in a copy reaches the
# template or another copy: not its registry, not a file written in place,
# not Wine's update of the prefix for a new Wine version, which writes the
# programs and libraries again in place. A program that crashes ends with
# Wine's backtrace, held by no dialog. First on a small tree made by hand,
# then with Wine in a copy of the template.
# Usage: wine_prefix_test.sh SOURCE_DIR TEMPLATE WORK CRASHING_PROGRAM
set -u
. "$(dirname "$0")/verdicts.sh"

root=$(cd "$1" && pwd) || exit 1
template=$2 work=$3 crashing=$4
. "$root/tools/wine-prefix.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
status=0 && : >out && : >err

# ---- a tree made by hand, as Wine lays out a prefix ----
mkdir -p tree/drive_c/windows/system32 tree/drive_c/ProgramData tree/dosdevices tree/drive_c/users/me
for file in drive_c/windows/system32/kernel32.dll drive_c/windows/system32/chcp.com \
    drive_c/windows/system32/C_1252.NLS drive_c/windows/explorer.exe drive_c/windows/win.ini \
    drive_c/windows/system32/drivers.txt drive_c/ProgramData/plugin.dll system.reg user.reg; do
    mkdir -p "tree/$(dirname "$file")"
    printf '%s\n' "$file" >"tree/$file"
done
ln -s ../drive_c tree/dosdevices/c:
ln -s /nowhere/Desktop tree/drive_c/users/me/Desktop
copy_prefix tree copy 2>err
same_file() { [ "$(stat -c %d:%i "$1")" = "$(stat -c %d:%i "$2")" ]; }
shared="" owned=""
for file in drive_c/windows/system32/kernel32.dll drive_c/windows/system32/chcp.com \
    drive_c/windows/system32/C_1252.NLS drive_c/windows/explorer.exe; do
    same_file "tree/$file" "copy/$file" || shared="$shared $file"
done
for file in drive_c/windows/win.ini drive_c/windows/system32/drivers.txt drive_c/ProgramData/plugin.dll \
    system.reg user.reg; do
    ! same_file "tree/$file" "copy/$file" && cmp -s "tree/$file" "copy/$file" || owned="$owned $file"
done
[ -z "$owned" ] && [ ! -s err ] && [ "$(readlink copy/dosdevices/c:)" = ../drive_c ] &&
    [ "$(readlink copy/drive_c/users/me/Desktop)" = /nowhere/Desktop ]
verdict "a copy owns every file but Wine's images, and keeps the links${owned:+; not its own:$owned}"
# Where the file system shares blocks (reflink), the copy owns its images too.
if [ "$(stat -c %h tree/drive_c/windows/explorer.exe)" -gt 1 ]; then
    [ -z "$shared" ]
    verdict "a copy shares Wine's images with the template${shared:+; not shared:$shared}"
fi

own_files copy
left=$(find copy -type f -links +1)
[ -z "$left" ] && cmp -s tree/drive_c/windows/explorer.exe copy/drive_c/windows/explorer.exe
verdict "own_files leaves no file shared${left:+: $left}"

# Wine writes the stamp as seconds and CR LF.
inf_time=$(stat -c %Y "$wine_inf" 2>/dev/null) || inf_time=none
while read -r content ending current; do
    [ "$content" != wine.inf ] || content=$inf_time
    case $ending in
        crlf) printf '%s\r\n' "$content" ;;
        lf) printf '%s\n' "$content" ;;
    esac >copy/.update-timestamp
    if prefix_is_current copy; then said=current; else said=old; fi
    [ "$said" = "$current" ]
    verdict "a prefix stamped $content ($ending) is $current"
done <<'CASES'
wine.inf crlf current
wine.inf lf current
1 crlf old
disable crlf current
CASES
rm -f copy/.update-timestamp
! prefix_is_current copy
verdict "a prefix without a stamp is old"

# ---- Wine in a copy of the template ----
make_template "$template" >out 2>err
# Each file's name, size and time of its last write.
written() { (cd "$template" && find . -type f -printf '%p %s %T@\n' | sort); }
written >template.before
copy_prefix "$template" wine
run() { "$root/tools/wine-run.sh" "$work/wine" "$@" >>out 2>>err; }
run reg add 'HKCU\Software\Vantorlex prefix test' /v copy /d written /f &&
    run cmd /c 'echo written in place >C:\windows\win.ini' &&
    WINEPREFIX=$work/wine wineserver -w &&
    grep -q 'Vantorlex prefix test' wine/user.reg && grep -q 'written in place' wine/drive_c/windows/win.ini &&
    ! grep -q 'Vantorlex prefix test' "$template/user.reg" &&
    ! grep -q 'written in place' "$template/drive_c/windows/win.ini" &&
    written | cmp -s - template.before
verdict "a program's registry and in-place writes in a copy stay in the copy"

# Wine's crash dialog would wait for good on a screen that nobody looks at
# (here, without one, it waits all the same). The status that Wine's
# debugger leaves varies.
status=0
timeout 60 "$root/tools/wine-run.sh" "$work/wine" "$crashing" >out 2>err || status=$?
[ "$status" -ne 124 ] && grep -q '^wine: Unhandled page fault' err && grep -q '^Backtrace:' out
verdict "a program that crashes ends with Wine's backtrace (status $status)"

# A stamp that no Wine wrote: Wine updates the copy on its next start.
printf '1\r\n' >wine/.update-timestamp
run cmd /c exit && WINEPREFIX=$work/wine wineserver -w &&
    prefix_is_current wine && [ -z "$(find wine -type f -links +1)" ] && written | cmp -s - template.before
verdict "Wine's update of a copy writes its own files, none of the template's"
# Owning all its files, the copy takes as much room as the template.
WINEPREFIX=$work/wine wineserver -k 2>/dev/null
rm -rf wine

verdicts
