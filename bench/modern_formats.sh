#!/usr/bin/env bash
# The modern formats' speed and size: one 720p clip (10 s at 25 frames a second, a moving test
# picture with a fine grain, AAC stereo) converted by `velmora-cli convert --profile CODE` with
# each format's default profile (constant quality "Balanced" for the video formats), beside the
# H.264 profile (code 103) at its default. Prints per format the median wall time and the
# processor time (user + system) of that run, both as seconds per second of video, the output's
# size against the H.264 output and, for the pictures, the PSNR against the clip (the FFmpeg tool's
# psnr filter), so that sizes are compared with the quality they keep. Target: every video format
# converts at a third of real time or faster (wall <= 3.0 s per second of video).
#
# Environment: BENCH_RUNS (timed runs per format, default 3), BENCH_CODES (default
# "103 300 301 302 303 304 305 306"), BENCH_QUALITY (high, balanced or small: the level the video
# formats convert with; default their profile's, balanced), BENCH_KEEP=1 keeps the work folder.
set -euo pipefail

runs="${BENCH_RUNS:-3}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_RUNS must be a positive number" >&2; exit 2; }
codes="${BENCH_CODES:-103 300 301 302 303 304 305 306}"
quality="${BENCH_QUALITY:-}"
[[ "$quality" =~ ^(|high|balanced|small)$ ]] || { echo "BENCH_QUALITY must be high, balanced or small" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source bench/common.sh

need_packages=()
command -v ffmpeg >/dev/null || need_packages+=(ffmpeg)
[[ -x /usr/bin/time ]] || need_packages+=(time)
install_packages "${need_packages[@]}"

cmake --preset release >/dev/null
build_release velmora-cli
cli="$root/build/release/cli/velmora-cli"

make_work_folder modern-formats

seconds_of_video=10
ffmpeg -y -nostdin -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25" \
    -f lavfi -i "aevalsrc=sin(440*2*PI*t)*0.5|sin(660*2*PI*t)*0.5:s=44100" -t "$seconds_of_video" \
    -vf "noise=alls=2:allf=t" -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k \
    "$work/clip720.mp4"

# run CODE: one conversion with the format's default profile; prints "wall cpu bytes".
run() {
    local code="$1" out="$work/out-$1" sample="$work/sample.txt"
    rm -rf "$out"
    if ! /usr/bin/time -o "$sample" -f "%e %U %S" "$cli" convert "$work/clip720.mp4" --profile "$code" \
        --settings "$work/settings.ini" --out-dir "$out" --jobs 1 >"$work/last.log" 2>&1; then
        echo "failed: --profile $code" >&2
        cat "$work/last.log" >&2
        return 1
    fi
    local bytes
    bytes="$(stat -c %s "$out"/*)"
    awk -v b="$bytes" '{ printf "%s %.2f %s\n", $1, $2 + $3, b }' "$sample"
}

echo "velmora-cli convert --profile CODE, 720p25 clip of ${seconds_of_video} s; median of $runs runs (after a warm-up)"
[[ -z "$quality" ]] || echo "video formats at quality level $quality"
echo "machine: $(nproc) cores, load average before $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-5s %8s %8s %9s %9s %10s %7s %8s\n" code "wall s" "cpu s" "wall s/s" "cpu s/s" "size KiB" "vs 103" "PSNR dB"
status=0
reference=""
for code in $codes; do
    run "$code" >/dev/null # warm-up: the program, the libraries and the clip in the page cache
    # the warm-up wrote the format's default profile; only the modern video formats have the key
    [[ -z "$quality" ]] || sed -i "s/^paraQuality=.*/paraQuality=$quality/" "$work/settings.ini"
    samples=""
    for ((i = 0; i < runs; ++i)); do
        samples+="$(run "$code")"$'\n'
    done
    # the run of median wall time, with its processor time and size
    read -r wall cpu bytes < <(grep -v '^$' <<<"$samples" | sort -g | awk -v n="$runs" 'NR == int((n + 1) / 2)')
    [[ "$code" == 103 ]] && reference="$bytes"
    video_format=0
    [[ "$code" -ge 300 && "$code" -le 304 ]] && video_format=1
    psnr="-"
    if [[ "$code" -lt 305 ]]; then
        psnr="$(ffmpeg -nostdin -i "$work/out-$code"/* -i "$work/clip720.mp4" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
            grep -o 'average:[0-9.]*' | cut -d: -f2)"
    fi
    awk -v c="$code" -v w="$wall" -v u="$cpu" -v b="$bytes" -v r="$reference" -v s="$seconds_of_video" \
        -v v="$video_format" -v p="$psnr" 'BEGIN {
        ratio = r > 0 ? sprintf("%.2f", b / r) : "-"
        verdict = (v && w / s > 3.0) ? "  OVER the target of 3.0 s/s" : ""
        printf "%-5s %8.2f %8.2f %9.2f %9.2f %10.0f %7s %8s%s\n", c, w, u, w / s, u / s, b / 1024, ratio, p, verdict
        exit verdict == "" ? 0 : 1
    }' || status=1
done
echo "load average after $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
