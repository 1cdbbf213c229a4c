#!/usr/bin/env bash
# A batch the way a user runs it: 8 and 16 SD clips converted with the AVI profile (code 104) by
# `velmora-cli convert --jobs 2` against the FFmpeg command-line tool run as two processes at once
# (`xargs -P 2`) with the same encoder settings; and one HD clip with the H.264 profile (code 103)
# against the tool. Prints the median wall and CPU times and the run-by-run ratios ours/theirs
# (targets: batches <= 0.75, single HD file <= 1.00) and checks that both sides wrote the same frame
# counts.
#
# Threads: both sides run with their defaults, as a user runs them. The batch runs two files at
# once, each file's codecs on its share of the processor threads; each tool process picks its own
# thread counts. The single file runs alone, so its codecs choose their own thread counts on both
# sides.
#
# Environment: BENCH_RUNS (timed runs per side, default 3), BENCH_BATCHES (batch sizes, default
# "8 16"), BENCH_KEEP=1 keeps the work folder.
set -euo pipefail

runs="${BENCH_RUNS:-3}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_RUNS must be a positive number" >&2; exit 2; }
batches="${BENCH_BATCHES:-8 16}"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source bench/common.sh

prepare_cli_comparison batch-vs-ffmpeg

ff=(ffmpeg -y -nostdin -loglevel error)
tones='sin(440*2*PI*t)*0.5|sin(660*2*PI*t)*0.5'
mkdir -p "$work/in"
largest=0
for n in $batches; do ((n > largest)) && largest=$n; done
for ((i = 1; i <= largest; ++i)); do
    "${ff[@]}" -f lavfi -i "testsrc2=size=640x480:rate=25" -f lavfi -i "aevalsrc=${tones}:s=44100" -t 10 \
        -vf "hue=h=$((i * 60))" -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 192k -avoid_negative_ts disabled \
        "$work/in/sd$i.avi"
done
"${ff[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "aevalsrc=${tones}:s=48000" -t 20 \
    -c:v libx264 -preset veryfast -b:v 4000k -pix_fmt yuv420p -c:a aac -b:a 192k "$work/in/hd.mp4"

# seconds COMMAND...: "WALL,CPU" seconds of one run (CPU: user and system of the command and its
# children); fails when the command does.
seconds() {
    local sample="$work/sample.txt"
    if ! /usr/bin/time -o "$sample" -f "%e %U %S" "$@" >/dev/null 2>"$work/last.log"; then
        echo "failed: $*" >&2
        cat "$work/last.log" >&2
        return 1
    fi
    awk '{ printf "%s,%.2f\n", $1, $2 + $3 }' "$sample"
}

median() {
    tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

frames() {
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

ratio() { awk -v o="$1" -v t="$2" 'BEGIN { printf "%.4f", (t > 0 ? o / t : 0) }'; }

# compare NAME TARGET OURS_CMD_FN THEIRS_CMD_FN: alternating timed runs after one warm-up each. The
# target is judged on the median of the run-by-run wall-time ratios, which a machine whose speed
# drifts during the measurement disturbs less than the ratio of the two medians (printed beside
# it); the CPU-time ratio shows how much of the difference is work rather than waiting.
compare() {
    local name="$1" target="$2" ours_fn="$3" theirs_fn="$4" ours="" theirs="" ratios="" cpu_ratios="" i o t
    for ((i = 0; i <= runs; ++i)); do
        o="$($ours_fn)" || return 1
        t="$($theirs_fn)" || return 1
        ((i > 0)) || continue
        ours+="${o%,*} "
        theirs+="${t%,*} "
        ratios+="$(ratio "${o%,*}" "${t%,*}") "
        cpu_ratios+="$(ratio "${o#*,}" "${t#*,}") "
    done
    local om tm rm cm rlow rhigh
    om="$(median "$ours")"
    tm="$(median "$theirs")"
    rm="$(median "$ratios")"
    cm="$(median "$cpu_ratios")"
    rlow="$(tr ' ' '\n' <<<"$ratios" | grep -v '^$' | sort -g | head -1)"
    rhigh="$(tr ' ' '\n' <<<"$ratios" | grep -v '^$' | sort -g | tail -1)"
    awk -v n="$name" -v o="$om" -v t="$tm" -v r="$rm" -v c="$cm" -v lo="$rlow" -v hi="$rhigh" -v g="$target" \
        -v os="$ours" -v ts="$theirs" 'BEGIN {
        of_medians = t > 0 ? o / t : 0
        verdict = r <= g ? "ok" : "OVER"
        printf "%s: ours %.2f s | ffmpeg %.2f s | run-by-run ratio %.3f (%.3f-%.3f, target <= %s) %s; ratio of medians %.3f; CPU time ratio %.3f\n",
            n, o, t, r, lo, hi, g, verdict, of_medians, c
        printf "  wall (s) ours %s| ffmpeg %s\n", os, ts
        exit verdict == "ok" ? 0 : 1
    }'
}

# the first $count clips
inputs() { for ((i = 1; i <= count; ++i)); do echo "$work/in/sd$i.avi"; done; }

batch_ours() {
    rm -rf "$work/ours" && mkdir -p "$work/ours"
    local files
    mapfile -t files < <(inputs)
    seconds "$cli" convert "${files[@]}" --profile 104 --settings "$work/settings.ini" --out-dir "$work/ours" \
        --jobs 2
}
batch_theirs() {
    rm -rf "$work/theirs" && mkdir -p "$work/theirs"
    inputs >"$work/list.txt"
    # the profile's choices: MPEG-4 at 800 kb/s tagged DIVX, MP3 at 128 kb/s in stereo
    seconds xargs -P 2 -I{} sh -c 'f="$1"; b="${f##*/}"; exec ffmpeg -y -nostdin -loglevel error -i "$f" \
        -c:v mpeg4 -vtag DIVX -b:v 800k -c:a libmp3lame -b:a 128k -ac 2 "$2/${b%.avi}.avi"' \
        sh {} "$work/theirs" <"$work/list.txt"
}
hd_ours() {
    rm -rf "$work/hd-ours" && mkdir -p "$work/hd-ours"
    seconds "$cli" convert "$work/in/hd.mp4" --profile 103 --settings "$work/settings.ini" \
        --out-dir "$work/hd-ours" --jobs 1
}
hd_theirs() {
    seconds "${ff[@]}" -i "$work/in/hd.mp4" -c:v libx264 -b:v 1500k -g 250 -coder 1 -c:a aac -b:a 128k \
        "$work/hd-theirs.mp4"
}

echo "velmora-cli convert vs $(ffmpeg -version | head -1 | cut -d' ' -f1-3); $runs timed runs each after a warm-up"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for count in $batches; do
    compare "batch of $count SD files, AVI profile" 0.75 batch_ours batch_theirs || status=1
    for ((i = 1; i <= count; ++i)); do
        o="$(frames "$work/ours/sd${i}_(new).avi")"
        t="$(frames "$work/theirs/sd$i.avi")"
        [[ "$o" == "$t" ]] || { echo "  sd$i: frames differ: ours $o, ffmpeg $t"; status=1; }
    done
done
compare "one HD file, H.264 profile" 1.00 hd_ours hd_theirs || status=1
o="$(frames "$work/hd-ours/hd_(new).mp4")"
t="$(frames "$work/hd-theirs.mp4")"
[[ "$o" == "$t" ]] || { echo "  hd: frames differ: ours $o, ffmpeg $t"; status=1; }
exit "$status"
