#!/usr/bin/env bash
# Writes a program's man page from its own --help and --version, so the page cannot drift from the
# program: help2man formats the help, the include file adds what the help leaves out (files, exit
# status). A program with subcommands gets a COMMANDS section from each subcommand's --help.
# The program runs without a display and with a scratch home, so nothing of the builder's is read
# or written.
# Usage: make-man-page.sh PROGRAM INCLUDE SUMMARY OUTPUT.1.gz
set -euo pipefail
program="$1"
include="$2"
summary="$3"
output="$4"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/velmora-man.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
run_clean() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME="$scratch/home" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" "$@"
}
mkdir -p "$scratch/home"
name="$(basename "$program")"
version="$(run_clean "$program" --version | sed -n '1s/^[^ ]* //p')"
[ -n "$version" ] || { echo "$program --version printed no version" >&2; exit 1; }

includes=(--include "$include")
# The subcommands are the names listed under "Subcommands:" up to the next empty line.
subcommands="$(run_clean "$program" --help | sed -n '/^Subcommands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')"
if [ -n "$subcommands" ]; then
    commands="$scratch/commands.h2m"
    echo "[COMMANDS]" >"$commands"
    for sub in $subcommands; do
        # each subcommand's page body, its sections turned into labelled paragraphs of one subsection
        run_clean "${HELP2MAN:-help2man}" --no-info --version-string="$version" --name="$sub" "'$program' $sub" |
            sed -n '/^\.SH SYNOPSIS$/,$p' |
            sed -e 's/^\.SS \(.*\)$/.PP\n.I \1/' \
                -e 's/^\.SH OPTIONS$/.PP\n.I "Options:"/' \
                -e 's/^\.SH DESCRIPTION$/.PP/' \
                -e "s/^\\.SH SYNOPSIS\$/.SS \"$name $sub\"/" >>"$commands"
    done
    includes+=(--include "$commands")
fi

run_clean "${HELP2MAN:-help2man}" --no-info --name="$summary" "${includes[@]}" --output="$scratch/page.1" "$program"
gzip -9n <"$scratch/page.1" >"$output.tmp"
mv "$output.tmp" "$output"
