#!/bin/sh
# The resource compiler, windres, from the folder of the resource script,
# given the script's name alone: windres hands the path of its input to a
# shell that runs the preprocessor, and that shell would misread a quote, a
# $ or a ` in the sources' folder (it only adds double quotes around a path
# with a space). The script's own folder is where its #include and file
# names are found, as windres would search it.
# Usage: windres.sh WINDRES OPTIONS... SCRIPT OUTPUT
set -eu

# All but the last two arguments stay in "$@".
count=$#
position=0
for argument do
    position=$((position + 1))
    if [ "$position" -eq $((count - 1)) ]; then
        script=$argument
    elif [ "$position" -eq "$count" ]; then
        output=$argument
    else
        set -- "$@" "$argument"
    fi
done
shift "$count"

case $output in
    /*) ;;
    *) output=$(pwd)/$output ;;
esac
cd "$(dirname -- "$script")"
exec "$@" "./$(basename -- "$script")" "$output"
