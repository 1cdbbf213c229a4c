#!/usr/bin/env bash
# How fast velmora-cli starts, against the FFmpeg tools doing the same: the release build's
#   probe:  velmora-cli probe FILE                       vs  ffprobe FILE
#   loop:   200 x velmora-cli probe FILE in one shell    vs  200 x ffprobe FILE
#   frame:  velmora-cli frame FILE --at T -o OUT.png     vs  ffmpeg -ss T -i FILE -frames:v 1 OUT.png
# All output goes to /dev/null (the pictures to files, which are compared afterwards: the same
# picture, PSNR over 40 dB). Runs alternate (ours first on odd runs, theirs first on even ones)
# after one untimed warm-up of each; per case it prints the median and range of each side's wall
# times and the median and range of the run-by-run ratios ours/theirs (target <= 1.00).
#
# Input (generated with the FFmpeg tool's test sources into a temporary folder): 1280x720 25 fps,
# 10 s, H.264 with a key frame every second + AAC stereo in MP4; T = 4 s, a key frame, so that
# both tools decode the same picture.
#
# Environment: BENCH_RUNS (timed runs per side and case, default 9), BENCH_LOOP (probes per loop,
# default 200), BENCH_CASES (default "probe loop frame"), BENCH_KEEP=1 keeps the work folder.
# Exit status 1 when a command fails or the pictures differ.
set -euo pipefail

runs="${BENCH_RUNS:-9}"
loop="${BENCH_LOOP:-200}"
cases="${BENCH_CASES:-probe loop frame}"
for name in $cases; do
    [[ " probe loop frame " == *" $name "* ]] || { echo "unknown case: $name (probe, loop, frame)" >&2; exit 2; }
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_RUNS must be a positive number" >&2; exit 2; }
[[ "$loop" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_LOOP must be a positive number" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source bench/common.sh

command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || install_packages ffmpeg

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset release "${launcher[@]}" >/dev/null
# velmora-cli brings its Qt module (the picture writer) with it
build_release velmora-cli
cli="$root/build/release/cli/velmora-cli"

make_work_folder startup-vs-ffmpeg

input="$work/clip.mp4"
at=4
ffmpeg -y -nostdin -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 10 -ac 2 \
    -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -b:a 128k "$input"

# The sides of each case, as commands of their own (a loop is one shell running them in turn).
ours_probe=("$cli" probe "$input")
theirs_probe=(ffprobe "$input")
ours_loop=(bash -c 'for ((i = 0; i < $1; ++i)); do "$2" probe "$3"; done >/dev/null 2>&1' loop "$loop" "$cli" "$input")
theirs_loop=(bash -c 'for ((i = 0; i < $1; ++i)); do ffprobe "$2"; done >/dev/null 2>&1' loop "$loop" "$input")
ours_frame=("$cli" frame "$input" --at "$at" -o "$work/ours.png")
theirs_frame=(ffmpeg -y -nostdin -ss "$at" -i "$input" -frames:v 1 "$work/theirs.png")

# timed TIMES COMMAND...: appends the command's wall time in seconds to TIMES; fails when the
# command does.
timed() {
    local times="$1"
    shift
    local start end
    start="$EPOCHREALTIME"
    if ! "$@" >/dev/null 2>&1; then
        echo "failed: $*" >&2
        return 1
    fi
    end="$EPOCHREALTIME"
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >>"$times"
}

# stats FILE: "median min max" of a column of numbers
stats() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.4f %.4f %.4f\n", m, v[1], v[NR] }'
}

echo "velmora-cli (release) vs $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo "$runs timed runs per side after one warm-up, alternating; loop of $loop probes"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "input: 1280x720 25 fps H.264 + AAC, 10 s (MP4); frame at $at s"

status=0
bench_case() {
    local name="$1" ours_name="ours_$1[@]" theirs_name="theirs_$1[@]"
    local ours=("${!ours_name}") theirs=("${!theirs_name}")
    local ours_times="$work/$name.ours" theirs_times="$work/$name.theirs" ratios="$work/$name.ratios"
    : >"$ours_times"
    : >"$theirs_times"
    timed /dev/null "${ours[@]}" && timed /dev/null "${theirs[@]}" || return 1
    local i
    for ((i = 1; i <= runs; ++i)); do
        if ((i % 2)); then
            timed "$ours_times" "${ours[@]}" && timed "$theirs_times" "${theirs[@]}" || return 1
        else
            timed "$theirs_times" "${theirs[@]}" && timed "$ours_times" "${ours[@]}" || return 1
        fi
    done
    paste -d' ' "$ours_times" "$theirs_times" | awk '{ printf "%.4f\n", $1 / $2 }' >"$ratios"
    local o t r
    read -r -a o < <(stats "$ours_times")
    read -r -a t < <(stats "$theirs_times")
    read -r -a r < <(stats "$ratios")
    echo
    echo "$name"
    echo "  ours:   ${ours[*]}"
    echo "  theirs: ${theirs[*]}"
    awk -v o="${o[*]}" -v t="${t[*]}" -v r="${r[*]}" 'BEGIN {
        split(o, a, " "); split(t, b, " "); split(r, c, " ")
        printf "  wall   ours %.1f ms (%.1f-%.1f) | theirs %.1f ms (%.1f-%.1f)\n",
            a[1] * 1000, a[2] * 1000, a[3] * 1000, b[1] * 1000, b[2] * 1000, b[3] * 1000
        printf "  ratio  run by run median %.3f (%.3f-%.3f), of the medians %.3f (target <= 1.00) %s\n",
            c[1], c[2], c[3], a[1] / b[1], c[1] <= 1.00 ? "ok" : "OVER"
    }'
}

for name in $cases; do
    bench_case "$name" || status=1
done

if [[ " $cases " == *" frame "* ]]; then
    # the same picture: equal sizes and a PSNR that only the colour conversions' rounding leaves
    psnr="$(ffmpeg -nostdin -i "$work/ours.png" -i "$work/theirs.png" -lavfi psnr -f null - 2>&1 |
        sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')"
    echo
    if [[ -n "$psnr" ]] && awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p > 40) }'; then
        echo "frame: the same picture (PSNR $psnr dB)"
    else
        echo "frame: the pictures DIFFER (PSNR ${psnr:-unknown} dB)"
        status=1
    fi
fi
exit "$status"
