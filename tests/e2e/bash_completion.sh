#!/usr/bin/env bash
# Sources the bash completion of both programs and checks what a Tab offers on a few command lines:
# subcommands, the options of the subcommand being typed, the choices of an option, the format
# codes of --profile from the catalogue, and files and folders.
# Usage: bash_completion.sh VELMORA_CLI VELMORA SOURCE_DIR
set -uo pipefail
cli="$1"
window="$2"
source_dir="$3"
# shellcheck source=/dev/null
source "$source_dir/data/bash-completion/velmora-cli" || exit 1
# shellcheck source=/dev/null
source "$source_dir/data/bash-completion/velmora" || exit 1
[ "$(complete -p velmora-cli)" = "complete -F _velmora_cli velmora-cli" ] || { echo "FAIL: velmora-cli not registered"; exit 1; }
[ "$(complete -p velmora)" = "complete -F _velmora velmora" ] || { echo "FAIL: velmora not registered"; exit 1; }

scratch="$(mktemp -d /tmp/velmora-completion.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME" "$scratch/media/holiday" "$scratch/media/-dashed"
touch "$scratch/media/clip.mkv" "$scratch/media/clip.txt" "$scratch/media/-odd.mkv"

failures=0
# complete WORD... : the completion of the last word, sorted, one line
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    case "$1" in
    *velmora-cli) _velmora_cli ;;
    *) _velmora ;;
    esac
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
expect() { # expect "EXPECTED" WORD...
    local expected="$1" got
    shift
    got="$(complete_line "$@")"
    if [ "$got" != "$expected" ]; then
        echo "FAIL: [${*:2}] offers '$got', not '$expected'"
        failures=$((failures + 1))
    fi
}
expect_contains() { # expect_contains "WORD..." WORD...: each of the first words is offered
    local wanted="$1" got word
    shift
    got=" $(complete_line "$@") "
    for word in $wanted; do
        if [[ $got != *" $word "* ]]; then
            echo "FAIL: [${*:2}] does not offer '$word' (offers:$got)"
            failures=$((failures + 1))
        fi
    done
}

cd "$scratch/media" || exit 1
# subcommands and the top level's options
expect "convert" "$cli" con
expect "convert engine formats frame play probe" "$cli" ""
expect "--version" "$cli" --ver
# the options of the subcommand being typed, not another's
expect "--profile" "$cli" convert --pro
expect "--json" "$cli" probe --js
expect "" "$cli" convert --qual
expect "--quality" "$cli" frame -o x.jpg --qual
expect_contains "--help --out-dir --overwrite --profile --zoom -j --jobs" "$cli" convert -
# option values: choices, folders, files, nothing for a number
expect "cent full lbox orig ylbox" "$cli" convert --profile 1 --zoom ""
expect "dvd svcd vcd" "$cli" convert --target-type ""
expect "holiday" "$cli" convert --out-dir ho
expect "clip.mkv clip.txt" "$cli" frame -o cl
expect "" "$cli" frame --at ""
expect "" "$cli" convert --trim ""
expect "clip.mkv clip.txt" "$cli" convert --profile 1 --settings cl
expect "clip.mkv clip.txt" "$cli" convert --overwrite cl
# --profile: the format codes "velmora-cli formats" lists
codes="$(complete_line "$cli" convert --profile "")"
listed="$("$cli" formats 2>/dev/null | sed -n 's/^\([0-9][0-9]*\) .*H\.264.*/\1/p' | head -1)"
[ -n "$listed" ] || { echo "FAIL: velmora-cli formats lists no H.264 format"; failures=$((failures + 1)); }
[[ " $codes " == *" 1 "* && " $codes " == *" $listed "* ]] ||
    { echo "FAIL: --profile offers '$codes', without 1 and the H.264 code $listed"; failures=$((failures + 1)); }
[[ $codes =~ ^[0-9]+( [0-9]+)+$ ]] || { echo "FAIL: --profile offers more than codes: '$codes'"; failures=$((failures + 1)); }

# the window: its options, files and folders, and names after "--" even with a dash
expect "-- --help --version" "$window" --
expect_contains "-h --help --version --" "$window" -
expect "clip.mkv clip.txt" "$window" cl
expect "holiday" "$window" clip.mkv hol
expect "-dashed -odd.mkv" "$window" -- -
[ "$failures" = 0 ] || exit 1
echo "ok"
