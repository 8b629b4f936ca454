#!/bin/sh
# A compiler, then the paths in the dependency file that it wrote (-MF FILE)
# made relative to the build folder, where Ninja runs, for those under the
# build folder or the top of the sources. Ninja's reader of dependency files ends a path
# at a ', & or ^: such a path would name no file, and the step would run
# again in every build. The folder that holds one lies above the build folder
# and the sources, so their relative paths leave it out.
# Usage: relative-depfile.sh BUILD_FOLDER SOURCE_FOLDER SOURCES_FROM_BUILD COMPILER ARGUMENTS...
set -eu
build=$1 sources=$2 sources_from_build=$3
shift 3

depfile="" previous=""
for argument do
    [ "$previous" != -MF ] || depfile=$argument
    previous=$argument
done
"$@"
[ -n "$depfile" ] && [ -f "$depfile" ] || exit 0

# The dependency file writes a space in a path as "\ ".
escaped() { printf '%s/' "$1" | sed 's/ /\\ /g'; }
BUILD_PREFIX=$(escaped "$build") SOURCES_PREFIX=$(escaped "$sources") SOURCES_FROM_BUILD=$sources_from_build/ awk '
    # TEXT with FROM replaced by TO where it starts a path (the line or
    # after a space), the strings taken as they are.
    function replaced(text, from, to,   at, done) {
        done = ""
        while ((at = index(text, from)) > 0) {
            if (at == 1 || substr(text, at - 1, 1) == " ")
                done = done substr(text, 1, at - 1) to
            else
                done = done substr(text, 1, at - 1 + length(from))
            text = substr(text, at + length(from))
        }
        return done text
    }
    {
        line = replaced($0, ENVIRON["BUILD_PREFIX"], "")
        line = replaced(line, ENVIRON["SOURCES_PREFIX"], ENVIRON["SOURCES_FROM_BUILD"])
        # Ninja reads what the step depends on, not its target (an object
        # may be named after a source outside the sources top): a target
        # that still holds one of those characters goes without it.
        if (NR == 1 && (colon = index(line, ": ")) > 0) {
            target = substr(line, 1, colon - 1)
            gsub(/['\''&^]/, "_", target)
            line = target substr(line, colon)
        }
        print line
    }' "$depfile" >"$depfile.relative"
mv -f "$depfile.relative" "$depfile"
