#!/bin/sh
# The run and seal commands as a user types them, through make, without a
# display: the demo leaves the run prefix's token alone, refused script lines
# fail the run, a replies file that is the script is refused in any spelling,
# values with quotes, `;`, `$` and backslashes are data, make seal says why it
# cannot read or write a file, and a build that changes nothing prints nothing.
# Usage: run_command_test.sh SOURCE_DIR BUILD_DIR
set -u
. "$(dirname "$0")/verdicts.sh"

root=$(cd "$1" && pwd) && build=$(cd "$2" && pwd) || exit 1
# A run prefix of the test's own, never the user's: a copy of the build's
# template, kept from one test run to the next.
VANTORLEX_WINEPREFIX=$build/run_command_test/wineprefix
export VANTORLEX_WINEPREFIX
unset DISPLAY MAKEFLAGS MFLAGS MAKELEVEL
# A working folder whose name a shell would misread: a space and a quote.
work=$build/run_command_test/"work dir's"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# make with the test's build folder; its standard output, standard error and
# status land in out, err and status.
run_make() {
    status=0
    make --no-print-directory -f "$root/Makefile" BUILD="$build" "$@" >out 2>err || status=$?
}
# The lines of the standard error that start with PREFIX.
lines_of() { grep "^$1" err || true; }

key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
windows_folder=$(printf 'Z:%s' "$work" | tr / '\\')

# ---- refused script lines fail the run; the good ones still run ----
# Line 4 nests its arguments 4,000 lists deep, far deeper than the channel
# takes: building its value would exhaust the launcher's stack.
cat >broken.jsonl <<'SCRIPT'
{"method": "writeToken", "args": "a real token"}
{"method": "readToken"
{"method": "readToken", "raw": "00"}
SCRIPT
awk 'BEGIN { printf "{\"method\": \"writeToken\", \"args\": ";
             for (i = 0; i < 4000; i++) printf "[";
             for (i = 0; i < 4000; i++) printf "]";
             print "}"; print "{\"method\": \"readToken\"}" }' >>broken.jsonl
run_make run ARGS="--script broken.jsonl --replies broken-replies.jsonl"
[ "$status" -ne 0 ] &&
    [ "$(sed -n 1p broken-replies.jsonl)" = '{"reply":"success","value":true,"raw":"0001"}' ] &&
    [ "$(sed -n 2p broken-replies.jsonl)" = '{"error":"line 2, column 23: not JSON"}' ] &&
    [ "$(sed -n 4p broken-replies.jsonl)" = '{"error":"line 4: lists and objects nest more than 64 deep, deeper than the channel takes"}' ] &&
    [ "$(sed -n 5p broken-replies.jsonl)" = '{"reply":"success","value":"a real token","raw":"00070c61207265616c20746f6b656e"}' ] &&
    [ "$(lines_of run:)" = "run: 3 of 5 script lines were refused; their replies in broken-replies.jsonl say why" ]
verdict "refused script lines fail the run"

# ---- the demo leaves the token just written alone (read back below) ----
run_make run
[ "$status" -eq 0 ] && grep -q '"value":"demo-token"' out
verdict "the demo, with a token of its own"

# ---- make seal: quotes, ; $ and backslashes are data ----
printf 'Plain text of Bob.\n' >"Bob's notes.txt"
# \t and \c would be a tab and the end of the line to echo.
mkdir tab
run_make seal KEY="$key" IN="Bob's notes.txt" OUT="$windows_folder\\tab\\cut.vxpkg"
[ "$status" -eq 0 ] && [ -f tab/cut.vxpkg ] &&
    [ "$(cat out)" = "Sealed Bob's notes.txt into $windows_folder\\tab\\cut.vxpkg: 19 bytes in 1 frame." ]
verdict "seal of a name with a quote into a Windows path with \\t and \\c"

odd_name="x'; touch injected; echo '\$(touch injected2)\`touch injected3\`"
run_make seal KEY="$key" IN="Bob's notes.txt" OUT="$odd_name"
[ "$status" -eq 0 ] && [ -f "$odd_name" ] && [ -z "$(ls -d injected* 2>/dev/null)" ]
verdict "seal into a name with quotes, ; and \$"

# Nor does make run its own functions in a value, in the make that the build
# starts either (in the build folder).
marker=$build/run_command_test/injected
rm -f "$marker"
run_make seal KEY="$key" IN="\$(shell touch $marker)" OUT=unused.vxpkg
[ "$status" -ne 0 ] && [ ! -e "$marker" ] &&
    [ "$(lines_of seal:)" = "seal: cannot read the plain file \$(shell touch $marker): there is no such folder" ]
verdict "make's \$(shell) in a value"

# Wine finds the name in another letter case: the same file.
run_make seal KEY="$key" IN="Bob's notes.txt" OUT="$windows_folder\\BOB'S NOTES.TXT"
[ "$status" -ne 0 ] && [ "$(cat "Bob's notes.txt")" = "Plain text of Bob." ] &&
    [ "$(lines_of seal:)" = "seal: $windows_folder\\BOB'S NOTES.TXT is the plain file itself; sealing into it would destroy it" ]
verdict "seal into the plain file in another letter case"

# ---- make seal: why a file cannot be read or written, one line each ----
# Names that Wine cannot reach under their Linux names are refused before the
# sealer starts; a file by either name would be another file or none.
mkdir "a folder" "q?dir"
printf 'kept\n' >read-only.vxpkg && chmod 444 read-only.vxpkg
printf 'the other plan\n' >plan && printf 'the plan\n' >"plan."
line_break=$(printf 'a\nb.txt')
for name in 'a"b.txt' 'a\b.txt' 'a*b.txt' 'a?b.txt' 'a<b.txt' 'a>b.txt' 'a|b.txt' "$line_break" \
    "q?dir/notes.txt"; do
    printf 'plain\n' >"$name"
done
windows_name="$windows_folder\\a|b.vxpkg"
# Each case: IN, OUT, then the line that make seal must end with.
seal_refused() {
    run_make seal KEY="$key" IN="$1" OUT="$2"
    [ "$status" -ne 0 ] && [ "$(lines_of seal:)" = "seal: $3" ] && [ ! -e "$2" ]
    verdict "seal refuses IN=$(printf '%s' "$1" | tr '\n' '?') OUT=$2"
}
unreachable='which Windows file names cannot hold, and the sealer runs under Wine'
seal_refused missing.txt new.vxpkg "cannot read the plain file missing.txt: there is no such file"
seal_refused no-folder/notes.txt new.vxpkg \
    "cannot read the plain file no-folder/notes.txt: there is no such folder"
seal_refused "a folder" new.vxpkg "cannot read the plain file a folder: it is a folder"
seal_refused "Bob's notes.txt" no-folder/new.vxpkg \
    "cannot write the package no-folder/new.vxpkg: there is no such folder"
seal_refused "Bob's notes.txt" "$windows_name" \
    "cannot write the package $windows_name: the name holds a character that Windows file names cannot hold (\" * < > ? | or a control character)"
seal_refused 'a"b.txt' new.vxpkg \
    "cannot read the plain file a\"b.txt: the name a\"b.txt holds a double quote (\"), $unreachable"
seal_refused 'a\b.txt' new.vxpkg \
    "cannot read the plain file a\\b.txt: the name a\\b.txt holds a backslash (\\), $unreachable"
seal_refused 'a*b.txt' new.vxpkg \
    "cannot read the plain file a*b.txt: the name a*b.txt holds an asterisk (*), $unreachable"
seal_refused 'a<b.txt' new.vxpkg \
    "cannot read the plain file a<b.txt: the name a<b.txt holds a less-than sign (<), $unreachable"
seal_refused 'a>b.txt' new.vxpkg \
    "cannot read the plain file a>b.txt: the name a>b.txt holds a greater-than sign (>), $unreachable"
seal_refused 'a|b.txt' new.vxpkg \
    "cannot read the plain file a|b.txt: the name a|b.txt holds a vertical bar (|), $unreachable"
seal_refused "$line_break" new.vxpkg \
    "cannot read the plain file a?b.txt: the name a?b.txt holds a line break, $unreachable"
seal_refused "q?dir/notes.txt" new.vxpkg \
    "cannot read the plain file q?dir/notes.txt: the name q?dir holds a question mark (?), $unreachable"
seal_refused "Bob's notes.txt" 'new?.vxpkg' \
    "cannot write the package new?.vxpkg: the name new?.vxpkg holds a question mark (?), $unreachable"
seal_refused "plan." new.vxpkg \
    "cannot read the plain file plan.: the name plan. ends in a dot, which Windows drops, and the sealer runs under Wine"
seal_refused "Bob's notes.txt" nul.vxpkg \
    "cannot write the package nul.vxpkg: Windows takes the name nul.vxpkg for its device NUL, and the sealer runs under Wine"
# Replaced, a package would lose what the file held.
run_make seal KEY="$key" IN="Bob's notes.txt" OUT=read-only.vxpkg
[ "$status" -ne 0 ] && [ "$(cat read-only.vxpkg)" = kept ] &&
    [ "$(lines_of seal:)" = "seal: cannot write the package read-only.vxpkg: it is read-only" ]
verdict "seal refuses to replace a read-only package"
run_make seal KEY="$key" IN="Bob's notes.txt" OUT="a folder"
[ "$status" -ne 0 ] && [ -z "$(ls "a folder")" ] &&
    [ "$(lines_of seal:)" = "seal: cannot write the package a folder: it is a folder" ]
verdict "seal refuses to replace a folder"

# ---- a link at the output's name is replaced as a name: the file it
# pointed to, in another folder, keeps its bytes and its name; and nothing
# is left beside the output ----
strays() {
    find . -maxdepth 1 \( -name '*.sealing-*' -o -name '*.writing-*' -o -name '*.decrypting-*' \) -print
}
mkdir -p elsewhere
printf "the user's file\n" >elsewhere/user.txt
ln -s elsewhere/user.txt linked.vxpkg
run_make seal KEY="$key" IN="Bob's notes.txt" OUT=linked.vxpkg
[ "$status" -eq 0 ] && [ ! -L linked.vxpkg ] && [ -s linked.vxpkg ] &&
    [ "$(cat elsewhere/user.txt)" = "the user's file" ] && [ "$(ls elsewhere)" = user.txt ]
verdict "seal into a link replaces the link, not the file it points to"

# Names long for the file system, which under Wine counts UTF-8 bytes: 235
# letters over an earlier package, 120 e-acute (240 bytes) new and again.
long_name=$(printf '%0235d' 0 | tr 0 n)
accented=$(awk 'BEGIN { for (i = 0; i < 120; i++) printf "\303\251" }')
printf 'earlier\n' >"$long_name"
for name in "$long_name" "$accented" "$accented"; do
    run_make seal KEY="$key" IN="Bob's notes.txt" OUT="$name"
    [ "$status" -eq 0 ] && [ "$(wc -c <"$name")" -gt 19 ]
    verdict "seal into a name of $(printf '%s' "$name" | wc -c) bytes"
done
[ -z "$(strays)" ]
verdict "nothing left beside the packages"

# A package that cannot be written whole leaves the earlier one as it was:
# the harness mounts a 64 KiB tmpfs when it may (as root).
small_disk=$build/small_disk
if mountpoint -q "$small_disk" 2>/dev/null; then
    head -c 200000 /dev/zero >large.txt
    printf 'earlier package\n' >"$small_disk/kept.vxpkg"
    run_make seal KEY="$key" IN=large.txt OUT="$small_disk/kept.vxpkg"
    [ "$status" -ne 0 ] && [ "$(cat "$small_disk/kept.vxpkg")" = "earlier package" ] &&
        [ "$(ls "$small_disk")" = "kept.vxpkg" ] &&
        [ "$(lines_of seal:)" = "seal: cannot write the package $small_disk/kept.vxpkg: the disk is full" ]
    verdict "seal onto a full disk keeps the earlier package"

    # Wine reports a read-only Linux file system as access denied.
    mount -o remount,ro "$small_disk" &&
        { run_make seal KEY="$key" IN="Bob's notes.txt" OUT="$small_disk/kept.vxpkg"
          mount -o remount,rw "$small_disk"; } &&
        [ "$status" -ne 0 ] && [ "$(cat "$small_disk/kept.vxpkg")" = "earlier package" ] &&
        [ "$(lines_of seal:)" = "seal: cannot write the package $small_disk/kept.vxpkg: access is denied" ]
    verdict "seal onto a read-only disk"
    rm -f "$small_disk/kept.vxpkg"

    # Replies onto a full disk: the launcher says why (its error stream ends
    # lines in CR LF), and the run names the file as it was typed. The
    # replies are written beside the file and moved in only once all are
    # written, so an earlier file stays as it was and nothing is left beside
    # it. With one page left, 4,096 is no multiple of a blank line's 25-byte
    # reply, so a write fails midway.
    windows_small_disk=$(printf 'Z:%s' "$small_disk" | tr / '\\')
    while read -r pages_left lines earlier; do
        rm -f "$small_disk/blank-replies.jsonl"
        [ "$earlier" = none ] || printf '%s\n' "$earlier" >"$small_disk/blank-replies.jsonl"
        dd if=/dev/zero of="$small_disk/fill" bs=4096 2>/dev/null
        truncate -s "-$((pages_left * 4096))" "$small_disk/fill"
        awk -v lines="$lines" 'BEGIN { for (i = 0; i < lines; i++) print "" }' >blank.jsonl
        run_make run ARGS="--script blank.jsonl --replies \"$small_disk/blank-replies.jsonl\""
        if [ "$earlier" = none ]; then
            kept=fill left_as_it_was=""
        else
            kept=$(printf 'blank-replies.jsonl\nfill') left_as_it_was=", which is left as it was"
        fi
        [ "$status" -ne 0 ] &&
            [ "$(lines_of run:)" = "run: no replies were written to $small_disk/blank-replies.jsonl$left_as_it_was (see the launcher's messages above)" ] &&
            [ "$(lines_of Cannot | tr -d '\r')" = "Cannot write the preview replies file \"$windows_small_disk\\blank-replies.jsonl\": the disk is full." ] &&
            [ "$(ls "$small_disk")" = "$kept" ] &&
            { [ "$earlier" = none ] || [ "$(cat "$small_disk/blank-replies.jsonl")" = "$earlier" ]; }
        verdict "replies onto a full disk with $pages_left pages left fail the run, $earlier before"
        rm -f "$small_disk/fill" "$small_disk/blank-replies.jsonl"
    done <<'CASES'
1 164 earlier-replies
0 12 none
CASES
else
    echo "skipped: seal onto a full disk (no small tmpfs at $small_disk; mounting it needs root)"
fi

# ---- the token survived the demo, and the packages open ----
windows_json() { printf '%s' "$windows_folder\\$1" | sed 's/\\/\\\\/g'; }
cat >check.jsonl <<SCRIPT
{"method": "readToken"}
{"method": "decryptPackage", "args": {"source": "$(windows_json 'tab\cut.vxpkg')", "destination": "$(windows_json 'tab\cut.out')", "key": {"\$bytes": "$key"}}}
{"method": "decryptPackage", "args": {"source": "$(windows_json "$odd_name")", "destination": "$(windows_json 'odd.out')", "key": {"\$bytes": "$key"}}}
SCRIPT
run_make run ARGS="--script check.jsonl --replies 'checked replies.jsonl'"
[ "$status" -eq 0 ] &&
    [ "$(sed -n 1p "checked replies.jsonl")" = '{"reply":"success","value":"a real token","raw":"00070c61207265616c20746f6b656e"}' ]
verdict "the run prefix's token after the demo"
[ "$(cat tab/cut.out)" = "Plain text of Bob." ] && [ "$(cat odd.out)" = "Plain text of Bob." ]
verdict "the sealed packages open"
# Nothing was left to build: the one line on the replies alone.
[ "$(cat out)" = "3 replies written to checked replies.jsonl" ] && [ ! -s err ]
verdict "a scripted run that builds nothing prints one line"

# ---- the launcher's decryptPackage and the replies file, each into a link
# to a file in another folder: the link replaced, that file left as it was ----
printf "the user's notes\n" >elsewhere/notes.txt
printf "the user's replies\n" >elsewhere/replies.txt
ln -s elsewhere/notes.txt linked.out
ln -s elsewhere/replies.txt linked-replies.jsonl
cat >linked.jsonl <<SCRIPT
{"method": "decryptPackage", "args": {"source": "$(windows_json 'tab\cut.vxpkg')", "destination": "$(windows_json 'linked.out')", "key": {"\$bytes": "$key"}}}
SCRIPT
run_make run ARGS="--script linked.jsonl --replies linked-replies.jsonl"
[ "$status" -eq 0 ] && [ ! -L linked.out ] && [ "$(cat linked.out)" = "Plain text of Bob." ] &&
    [ ! -L linked-replies.jsonl ] && grep -q '"value":true' linked-replies.jsonl &&
    [ "$(cat elsewhere/notes.txt)" = "the user's notes" ] &&
    [ "$(cat elsewhere/replies.txt)" = "the user's replies" ] &&
    [ "$(ls elsewhere)" = "$(printf 'notes.txt\nreplies.txt\nuser.txt')" ] &&
    [ -z "$(strays)" ]
verdict "decryption and replies into links replace the links, not the files they point to"

# ---- a replies file that is the script is refused in any spelling ----
cp broken.jsonl script.jsonl
ln -s script.jsonl link.jsonl
for replies in script.jsonl ./script.jsonl link.jsonl "$work/script.jsonl" \
    "$windows_folder\\script.jsonl" "$windows_folder\\SCRIPT.JSONL"; do
    run_make run ARGS="--script script.jsonl --replies \"$replies\""
    [ "$status" -ne 0 ] && cmp -s script.jsonl broken.jsonl && [ "$(lines_of run: | wc -l)" -eq 1 ]
    verdict "replies into the script as $replies"
done

# ---- a replies file that cannot be written: the true reason, before the run
# starts. As root a folder's mode stops nothing, so a read-only mount, where
# one can be made ----
readonly=$build/run_command_test/readonly
mkdir -p "$readonly"
mountpoint -q "$readonly" && umount "$readonly"
if mount -t tmpfs -o size=16k tmpfs "$readonly" 2>/dev/null; then
    printf 'earlier replies\n' >"$readonly/kept.jsonl"
    mount -o remount,ro "$readonly"
    folder_reason="the folder $readonly is on a read-only file system"
    file_reason="it is on a read-only file system"
else
    printf 'earlier replies\n' >"$readonly/kept.jsonl"
    chmod 444 "$readonly/kept.jsonl"
    chmod 555 "$readonly"
    folder_reason="the folder $readonly is read-only"
    file_reason="it is read-only"
fi
if touch "$readonly/probe" 2>/dev/null; then
    echo "skipped: a replies file that cannot be written (no read-only folder can be made here)"
else
    while IFS='|' read -r replies reason; do
        run_make run ARGS="--script check.jsonl --replies \"$readonly/$replies\""
        [ "$status" -ne 0 ] && [ "$(lines_of run:)" = "run: cannot write the replies file $readonly/$replies: $reason" ] &&
            [ "$(cat "$readonly/kept.jsonl")" = "earlier replies" ]
        verdict "replies into $replies in a read-only folder"
    done <<CASES
new.jsonl|$folder_reason
kept.jsonl|$file_reason
CASES
fi
mountpoint -q "$readonly" && umount "$readonly"
chmod -R u+w "$readonly"

# A file that nobody may write, in a folder that takes files: refused before
# the run, also for root, whom its mode does not stop.
printf 'earlier replies\n' >read-only-replies.jsonl && chmod 444 read-only-replies.jsonl
run_make run ARGS="--script check.jsonl --replies read-only-replies.jsonl"
[ "$status" -ne 0 ] &&
    [ "$(lines_of run:)" = "run: cannot write the replies file read-only-replies.jsonl: it is read-only" ] &&
    [ "$(cat read-only-replies.jsonl)" = "earlier replies" ]
verdict "replies into a read-only file"

# A path with a space, unquoted: the words after it make a file that exists.
cp check.jsonl "my calls.jsonl"
run_make run ARGS="--script my calls.jsonl"
[ "$status" -ne 0 ] &&
    [ "$(lines_of run:)" = "run: cannot read the script my, but my calls.jsonl exists: quote a path that holds spaces, ARGS=\"--script 'my calls.jsonl'\"" ]
verdict "an unquoted path that holds a space"

# A script that cannot be read: the line says why.
mkdir -p script-folder.jsonl
while IFS='|' read -r script reason; do
    run_make run ARGS="--script $script"
    [ "$status" -ne 0 ] && [ "$(lines_of run:)" = "run: cannot read the script $script: $reason" ]
    verdict "a script that cannot be read: $reason"
done <<'CASES'
no-such-script.jsonl|there is no such file
script-folder.jsonl|it is a folder
/dev/null|it is a pipe or a device, not a file
CASES

# ---- a build folder that is none: one line ----
run_make run BUILD=
[ "$status" -ne 0 ] && [ "$(lines_of run:)" = "run: BUILD is empty: name a build folder (the default is build)" ] &&
    ! grep -q "could not load cache" err
verdict "an empty BUILD"

# A first configuration that was interrupted leaves CMake's own folder and
# no cache yet: still a build folder, for make clean to remove.
interrupted=$build/run_command_test/interrupted
mkdir -p "$interrupted/CMakeFiles/3.25.1"
run_make clean BUILD="$interrupted"
[ "$status" -eq 0 ] && [ ! -e "$interrupted" ]
verdict "make clean after an interrupted first configuration"

# With no build folder, make clean says there is nothing to remove.
run_make clean BUILD="$interrupted"
[ "$status" -eq 0 ] && [ "$(cat out)" = "Nothing to remove: $interrupted does not exist" ]
verdict "make clean with no build folder"

# A quote and & in BUILD are data: a build folder of that name is its own.
quoted=$build/run_command_test/"it's a & b"
mkdir -p "$quoted" && touch "$quoted/CMakeCache.txt"
run_make clean BUILD="$quoted"
[ "$status" -eq 0 ] && [ ! -e "$quoted" ]
verdict "make clean of a build folder whose name holds ' and &"

# Nor does make run its own functions in BUILD or FUZZ_SECONDS: BUILD names
# a folder of that name, which its $ rules out.
rm -f "$marker"
odd_build=$build/run_command_test/"\$(shell touch $marker)"
# An earlier version of this test made it, in a build folder kept since.
rm -rf "$odd_build"
run_make run BUILD="$odd_build"
[ "$status" -ne 0 ] && [ ! -e "$marker" ] && [ ! -e "$odd_build" ] &&
    [ "$(lines_of run:)" = "run: BUILD=$odd_build holds \$, which the build cannot take in a path: name another folder" ]
verdict "make's \$(shell) in BUILD"
# A folder that holds other things and no build is left alone.
not_build=$build/run_command_test/not-a-build
mkdir -p "$not_build" && touch "$not_build/notes"
run_make clean BUILD="$not_build"
[ "$status" -ne 0 ] && [ -e "$not_build/notes" ] &&
    [ "$(lines_of clean:)" = "clean: $not_build holds no CMakeCache.txt, so it is no build folder, and it is not empty; left alone" ]
verdict "a BUILD that holds other things and no build"
run_make fuzz BUILD= FUZZ_SECONDS="\$(shell touch $marker)"
[ "$status" -ne 0 ] && [ ! -e "$marker" ]
verdict "make's \$(shell) in FUZZ_SECONDS"

# A folder that holds only the mount point of the small disk, still mounted
# (what rm -rf leaves of a build after an interrupted test): make clean
# unmounts it and removes the folder, whose name may hold a space.
leftover=$build/run_command_test/"left over"
mkdir -p "$leftover/small_disk"
if mount -t tmpfs -o size=16k tmpfs "$leftover/small_disk" 2>/dev/null; then
    run_make clean BUILD="$leftover"
    [ "$status" -eq 0 ] && [ ! -e "$leftover" ] && ! findmnt -lno TARGET | grep -qxF "$leftover/small_disk"
    verdict "make clean of a folder that holds only a mounted small disk"
else
    echo "skipped: make clean of a mounted small disk (mounting needs root)"
fi
rm -rf "$leftover"

# ---- make test-product's TESTS: one line for a name that is no test of its ----
run_make test-product TESTS="package_tests nosuch_tests"
[ "$status" -ne 0 ] && lines_of test-product: | grep -q "^test-product: there is no test called nosuch_tests among the product's tests; the tests: .*package_tests"
verdict "make test-product TESTS= with a name that is no test"
run_make test-product TESTS=dist_signing
[ "$status" -ne 0 ] && lines_of test-product: | grep -q "^test-product: there is no test called dist_signing among the product's tests"
verdict "make test-product TESTS= with a tooling test"

# ---- GTEST_FILTER goes to the GoogleTest programs that TESTS names, and one
# that picks none of a program's cases fails it with one line ----
run_make test-product TESTS="package_tests fuse_mirror_e2e_tests" GTEST_FILTER='PackageDecryptorTest.*'
[ "$status" -ne 0 ] && lines_of test-product: | grep -q "^test-product: GTEST_FILTER picks test cases of GoogleTest programs, and fuse_mirror_e2e_tests is none; they are: .*package_tests"
verdict "make test-product GTEST_FILTER= with a test that is no GoogleTest program"
# What make test-product's CTest runs for package_tests, with a misspelt filter.
template=$(sed -n 's/^WINE_TEMPLATE:INTERNAL=//p' "$build/CMakeCache.txt")
status=0
GTEST_FILTER='PackgeDecryptorTest.*' "$root/tools/wine-test.sh" "$template" --googletest \
    "$build/bin/package_tests.exe" --gtest_color=no >out 2>err || status=$?
[ "$status" -eq 1 ] && [ "$(cat out err)" = "package_tests: no test matches GTEST_FILTER=PackgeDecryptorTest.*" ]
verdict "a GTEST_FILTER that picks none of a program's tests"

# ---- a bare make builds and says what comes next; make help lists the
# commands; a command that does not exist gets a line ----
run_make
[ "$status" -eq 0 ] && tail -n 1 out | grep -q "^Built in $build\. Next: make run starts the launcher"
verdict "a bare make"
# make help prints the Makefile's list: the commands of the README's table,
# each with its script.
run_make help
listed=$(sed -n 's/^  make \([a-z-]*\) .*/\1/p' out | sort)
# shellcheck disable=SC2016 # the backquotes of Markdown
tabled=$(awk '/^\| Command \|/ { table = 1; next } table && !/^\|/ { exit }
              table && match($0, /^\| `make [a-z-]+[ `]/) { print substr($0, 9, RLENGTH - 9) }' "$root/README.md" | sort)
without_script=""
for command in $listed; do
    [ -x "$root/tools/$command.sh" ] || without_script="$without_script $command"
done
[ "$status" -eq 0 ] && [ -n "$listed" ] && [ "$listed" = "$tabled" ] && [ -z "$without_script" ]
verdict "make help lists the README's commands, each with its script"
run_make frobnicate
[ "$status" -ne 0 ] && [ "$(lines_of 'make: there')" = "make: there is no command called frobnicate; make help lists them" ]
verdict "a command that does not exist"

# ---- values that are no numbers, keys, names or build folders, goals that
# are no commands: one line, before anything is set up or built, for every
# goal on the command line ----
never=$build/run_command_test/never-built
rm -rf "$never"
while IFS= read -r case_line; do
    expected=${case_line%%|*}
    # The arguments, split at each |, and never expanded.
    set -f
    IFS='|'
    # shellcheck disable=SC2086 # split at each |
    set -- ${case_line#*|}
    unset IFS
    set +f
    status=0
    make --no-print-directory -f "$root/Makefile" BUILD="$never" "$@" </dev/null >out 2>err || status=$?
    [ "$status" -ne 0 ] && [ ! -s out ] && [ ! -e "$never" ] &&
        [ "$(grep -v '^make: \*\*\*' err)" = "$expected" ]
    verdict "make $*"
done <<'CASES'
fuzz: FUZZ_SECONDS=abc is no whole number of seconds from 1 to 2147483647|fuzz|FUZZ_SECONDS=abc
fuzz: FUZZ_SECONDS=0 is no whole number of seconds from 1 to 2147483647|fuzz|FUZZ_SECONDS=0
fuzz: FUZZ_SECONDS=-5 is no whole number of seconds from 1 to 2147483647|fuzz|FUZZ_SECONDS=-5
fuzz: FUZZ_SECONDS=1 2 is no whole number of seconds from 1 to 2147483647|fuzz|FUZZ_SECONDS=1 2
fuzz: FUZZ_SECONDS=2147483648 is no whole number of seconds from 1 to 2147483647|fuzz|FUZZ_SECONDS=2147483648
seal: KEY must be 64 hex digits (32 bytes), not 63|seal|KEY=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1|IN=a|OUT=b
seal: KEY must be 64 hex digits (32 bytes); it holds other characters too|seal|KEY=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1g|IN=a|OUT=b
seal: KEY must be 64 hex digits (32 bytes), not 3|build|seal|KEY=abc|IN=a|OUT=b
seal: KEY must be 64 hex digits (32 bytes); it ends with a space|seal|KEY=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f |IN=a|OUT=b
run: ARGS holds --scirpt: it is no option of the run, which takes --script FILE and --replies FILE|run|ARGS=--scirpt calls.jsonl
run: ARGS holds -v and --replies=r.jsonl: they are no options of the run, which takes --script FILE and --replies FILE|run|ARGS=--script calls.jsonl -v --replies=r.jsonl
make: there is no command called build-all; make help lists them|run|build-all
make: no command takes a value called ARG; make help lists them|run|ARG=--script calls.jsonl
test: TESTS=a;b is no list of test names, such as TESTS=package_tests or TESTS="package_tests security_tests"|test|TESTS=a;b
test: GTEST_FILTER=Package* picks test cases of the GoogleTest programs that TESTS names: add TESTS, such as TESTS=package_tests|test|GTEST_FILTER=Package*
run: BUILD=~/never-built starts with ~, which only a shell expands, and not inside quotes: write the folder's path in full|run|BUILD=~/never-built
run: BUILD=a#b holds #, which the build cannot take in a path: name another folder|run|BUILD=a#b
run: BUILD=a*b holds *, which the build cannot take in a path: name another folder|run|BUILD=a*b
build: BUILD names the source folder: name a build folder of its own|build|BUILD=.
build: BUILD=/dev/null/sub lies inside /dev/null, which is a file, not a folder|build|BUILD=/dev/null/sub
build: cannot build in /proc/nope: the folder /proc takes no new files (its file system is proc); pick another folder with BUILD=folder|build|BUILD=/proc/nope
CASES

verdicts
