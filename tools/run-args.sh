# shellcheck shell=bash
# Sourced by run.sh: ARGS as the launcher's words, with the paths of
# --script and --replies as Windows takes them, and the script's check.

# ARGS split into words (words) as a shell splits them, quotes and
# backslashes included, with nothing in them expanded or run: xargs splits
# and runs nothing but printf; every word comes back on a line of its own (a
# word cannot hold a line break), after a "w".
split_args() { # TEXT
    local lines line
    words=()
    lines=$(printf '%s\n' "$1" | xargs -r -x printf 'w%s\n' 2>&1) || {
        case $lines in
            *unmatched*) refuse "ARGS holds a quote that is not closed: $1" ;;
            *) refuse "cannot split ARGS into words: $lines" ;;
        esac
    }
    while IFS= read -r line; do
        [ -z "$line" ] || words+=("${line#w}")
    done <<<"$lines"
}

# The launcher's arguments (launcher_args), the script and replies paths as
# Windows takes them; script and replies as given, and the words after the
# script's up to the next option (after_script). Any other word that starts
# with - is refused, all of them in one line: a misspelt option would reach
# the UI as an argument, and the run would wait on a window or want a script.
find_files() { # WORDS...
    local all=("$@") i=0 argument word unknown=()
    script="" replies="" after_script=() launcher_args=()
    while [ "$i" -lt $# ]; do
        argument=${all[i]}
        case $argument in
            --script | --replies)
                i=$((i + 1))
                [ "$i" -lt $# ] && [ -n "${all[i]}" ] || refuse "$argument needs a file"
                if [ "$argument" = --script ]; then
                    [ -z "$script" ] || refuse "--script is given twice"
                    script=${all[i]}
                    for word in "${all[@]:i+1}"; do
                        case $word in --*) break ;; esac
                        after_script+=("$word")
                    done
                else
                    [ -z "$replies" ] || refuse "--replies is given twice"
                    replies=${all[i]}
                fi
                launcher_args+=("$argument" "$(windows_path "${all[i]}")")
                ;;
            -?*) unknown+=("$argument") ;;
            *) launcher_args+=("$argument") ;;
        esac
        i=$((i + 1))
    done
    [ ${#unknown[@]} -eq 0 ] || refuse_options "${unknown[@]}"
}

refuse_options() { # OPTION...
    local listed=$1 them="it is no option"
    if [ $# -gt 1 ]; then
        listed=$(printf '%s, ' "${@:1:$#-1}")
        listed="${listed%, } and ${*: -1}" them="they are no options"
    fi
    refuse "ARGS holds $listed: $them of the run, which takes --script FILE and --replies FILE"
}

# The script can be read. An unquoted path that holds spaces reaches the run
# as several words: when the first joined with those after it names a file
# that exists, the line says to quote it.
check_script() { # LINUX_PATH
    local candidate=$script word
    [ ! -f "$1" ] || [ ! -r "$1" ] || return 0
    for word in "${after_script[@]}"; do
        candidate="$candidate $word"
        [ ! -e "$(linux_path "$candidate")" ] ||
            fail "cannot read the script $script, but $candidate exists: quote a path that holds spaces, ARGS=\"--script '$candidate'\""
    done
    local reason="it cannot be read"
    if [ ! -e "$1" ]; then
        reason="there is no such file"
    elif [ -d "$1" ]; then
        reason="it is a folder"
    elif [ ! -f "$1" ]; then
        reason="it is a pipe or a device, not a file"
    fi
    fail "cannot read the script $script: $reason"
}
