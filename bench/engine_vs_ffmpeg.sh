#!/usr/bin/env bash
# Converts the same clips with our engine (velmora-cli engine, release build) and with the FFmpeg
# command-line tool, with the same codecs, bit rates and codec threads on both sides, and prints per
# case the median wall time and peak memory of each, the time ratio ours/theirs (target <= 1.05)
# and the memory difference (target <= +30 MiB). Before the figures each case shows the frame
# counts of both outputs, which must agree for the comparison to mean anything.
#
# Inputs (generated with the FFmpeg tool's test sources into a temporary folder):
#   sd: 640x480 25 fps, stereo 44.1 kHz, 10 s, MPEG-4 + MP3 in AVI
#   hd: 1280x720 30 fps, stereo 48 kHz, 20 s, H.264 + AAC in MP4
# Cases: each input into (a) MPEG-4 800 kb/s + MP3 128 kb/s in AVI, (b) H.264 1500 kb/s + AAC
# 128 kb/s in MP4. The runs alternate ours, theirs, ours, theirs... after one untimed warm-up
# run of each.
#
# Environment: BENCH_RUNS (timed runs per tool and case, default 5), BENCH_THREADS (codec
# threads, decoders and encoders, default 2), BENCH_CASES (the cases to run, blank-separated,
# default "sd-avi sd-mp4 hd-avi hd-mp4"), BENCH_KEEP=1 keeps the work folder.
# Exit status 1 when a conversion fails or the outputs' frame counts differ.
set -euo pipefail

runs="${BENCH_RUNS:-5}"
threads="${BENCH_THREADS:-2}"
cases="${BENCH_CASES:-sd-avi sd-mp4 hd-avi hd-mp4}"
for name in $cases; do
    [[ " sd-avi sd-mp4 hd-avi hd-mp4 " == *" $name "* ]] ||
        { echo "unknown case: $name (sd-avi, sd-mp4, hd-avi, hd-mp4)" >&2; exit 2; }
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_RUNS must be a positive number" >&2; exit 2; }
[[ "$threads" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_THREADS must be a positive number" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source bench/common.sh

# ---- tools ----

prepare_cli_comparison engine-vs-ffmpeg

# ---- inputs ----

ff_quiet=(ffmpeg -y -nostdin -loglevel error)
# Two different tones, so that the channels are not a copy of each other.
tones='sin(440*2*PI*t)*0.5|sin(660*2*PI*t)*0.5'
# With the muxer's shift for the MP3 priming delay every picture after the first lands one slot
# late, and the gap left at the second slot is one that each tool fills its own way (one picture
# more or less in an MP4 output); without the shift every slot holds one picture.
"${ff_quiet[@]}" -f lavfi -i "testsrc2=size=640x480:rate=25" -f lavfi -i "aevalsrc=${tones}:s=44100" -t 10 \
    -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 192k -avoid_negative_ts disabled "$work/sd.avi"
"${ff_quiet[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=30" -f lavfi -i "aevalsrc=${tones}:s=48000" -t 20 \
    -c:v libx264 -preset veryfast -b:v 4000k -pix_fmt yuv420p -c:a aac -b:a 192k "$work/hd.mp4"

# ---- one measured run ----

# run_timed LOG TIMES COMMAND...: appends "wall_s peak_kib cpu_s" to TIMES; the command's stderr
# goes to LOG; fails when the command does.
run_timed() {
    local log="$1" times="$2"
    shift 2
    local sample="$work/sample.txt"
    if ! /usr/bin/time -o "$sample" -f "%e %M %U %S" "$@" >/dev/null 2>"$log"; then
        echo "failed: $*" >&2
        cat "$log" >&2
        return 1
    fi
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$sample" >>"$times"
}

# median FILE COLUMN
median() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# frames FILE: "video frames, audio frames, duration" as the decoder counts them.
frames() {
    local v a d
    v="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1")"
    a="$(ffprobe -v error -count_frames -select_streams a:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1")"
    d="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")"
    printf 'video %s, audio %s, %.3f s' "${v:-?}" "${a:-?}" "${d:-0}"
}

# streams FILE: one digest per stream of the encoded packets (copied, not decoded).
streams() {
    ffmpeg -nostdin -v error -i "$1" -map 0 -c copy -f streamhash -hash md5 - | tr '\n' ' '
}

# ---- cases ----

status=0
echo "velmora-cli engine vs $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo "$runs timed runs each after one warm-up, alternating; $threads codec threads for decoders and encoders"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# bench_case NAME INPUT EXT VCODEC VBITRATE ACODEC ABITRATE
bench_case() {
    local name="$1" input="$2" ext="$3" vcodec="$4" vrate="$5" acodec="$6" arate="$7"
    local ours_out="$work/$name.ours.$ext" theirs_out="$work/$name.theirs.$ext"
    local ours_times="$work/$name.ours.times" theirs_times="$work/$name.theirs.times"
    # "-threads" before the input sets the decoders' thread count, after it the encoders'. Ours
    # keeps the first value for the encoders as well; both command lines still say it twice.
    local ours=("$cli" engine -threads "$threads" -i "$input" -threads "$threads"
        -vcodec "$vcodec" -b "$vrate" -acodec "$acodec" -ab "$arate" "$ours_out")
    local theirs=("${ff_quiet[@]}" -threads "$threads" -i "$input" -threads "$threads"
        -c:v "$vcodec" -b:v "$vrate" -c:a "$acodec" -b:a "$arate" "$theirs_out")
    : >"$ours_times"
    : >"$theirs_times"
    local i
    for ((i = 0; i <= runs; ++i)); do
        # Run 0 is the warm-up; its figures go nowhere.
        local to_ours="$ours_times" to_theirs="$theirs_times"
        if ((i == 0)); then to_ours=/dev/null to_theirs=/dev/null; fi
        rm -f "$ours_out" "$theirs_out"
        run_timed "$work/$name.ours.log" "$to_ours" "${ours[@]}" || return 1
        run_timed "$work/$name.theirs.log" "$to_theirs" "${theirs[@]}" || return 1
    done

    local ours_frames theirs_frames check=same
    ours_frames="$(frames "$ours_out")"
    theirs_frames="$(frames "$theirs_out")"
    # The durations of the containers may differ by their rounding; the frame counts may not.
    [[ "${ours_frames%,*}" == "${theirs_frames%,*}" ]] || { check=DIFFERENT; status=1; }
    # Equal packets mean the encoders were given the same pictures and samples with the same
    # settings; different ones need not be wrong, but then the work done may differ too.
    local packets="identical encoded packets"
    [[ "$(streams "$ours_out")" == "$(streams "$theirs_out")" ]] || packets="encoded packets differ"

    local ours_wall theirs_wall ours_rss theirs_rss ours_cpu theirs_cpu
    ours_wall="$(median "$ours_times" 1)"
    theirs_wall="$(median "$theirs_times" 1)"
    ours_rss="$(median "$ours_times" 2)"
    theirs_rss="$(median "$theirs_times" 2)"
    ours_cpu="$(median "$ours_times" 3)"
    theirs_cpu="$(median "$theirs_times" 3)"
    # Each run of ours against the run of theirs right after it: a load that comes and goes
    # during the case moves both sides of a pair alike, so the median of these ratios follows
    # it less than the ratio of the medians does.
    local paired="$work/$name.paired"
    paste -d' ' "$ours_times" "$theirs_times" | awk '{ print ($4 > 0 ? $1 / $4 : 0) }' >"$paired"
    local paired_ratio
    paired_ratio="$(median "$paired" 1)"

    echo
    echo "$name: $(basename "$input") -> $vcodec $((vrate / 1000)) kb/s + $acodec $((arate / 1000)) kb/s ($ext)"
    echo "  frames    ours: $ours_frames | ffmpeg: $theirs_frames | $check, $packets"
    awk -v ow="$ours_wall" -v tw="$theirs_wall" -v orss="$ours_rss" -v trss="$theirs_rss" \
        -v oc="$ours_cpu" -v tc="$theirs_cpu" -v ows="$(cut -d' ' -f1 "$ours_times" | tr '\n' ' ')" \
        -v tws="$(cut -d' ' -f1 "$theirs_times" | tr '\n' ' ')" -v pr="$paired_ratio" 'BEGIN {
        ratio = tw > 0 ? ow / tw : 0
        diff = (orss - trss) / 1024
        printf "  wall      ours %.2f s | ffmpeg %.2f s | ratio %.3f (target <= 1.05) %s\n",
            ow, tw, ratio, ratio <= 1.05 ? "ok" : "OVER"
        printf "            median of the paired ratios (run by run) %.3f\n", pr
        printf "  peak RSS  ours %.1f MiB | ffmpeg %.1f MiB | diff %+.1f MiB (target <= +30) %s\n",
            orss / 1024, trss / 1024, diff, diff <= 30 ? "ok" : "OVER"
        printf "  cpu       ours %.2f s | ffmpeg %.2f s (user + system)\n", oc, tc
        printf "  runs (s)  ours %s| ffmpeg %s\n", ows, tws
    }'
}

for name in $cases; do
    case "$name" in
    sd-avi) bench_case sd-avi "$work/sd.avi" avi mpeg4 800000 libmp3lame 128000 || status=1 ;;
    sd-mp4) bench_case sd-mp4 "$work/sd.avi" mp4 libx264 1500000 aac 128000 || status=1 ;;
    hd-avi) bench_case hd-avi "$work/hd.mp4" avi mpeg4 800000 libmp3lame 128000 || status=1 ;;
    hd-mp4) bench_case hd-mp4 "$work/hd.mp4" mp4 libx264 1500000 aac 128000 || status=1 ;;
    esac
done
exit "$status"
