#!/usr/bin/env bash
# A batch far larger than the descriptors a process may hold: 2,000 one-second clips (160x120
# MPEG-4 with MP2 sound, made from the generated fixtures by velmora-cli itself) converted by
# `velmora-cli convert --jobs 2` under `ulimit -n 256`. Prints whether every file converted, the
# wall time and the peak resident memory (/usr/bin/time -v). Then, when Xvfb is there, the main
# window converts 600 and 20 of the clips (velmora-gui-convertbench): its peak memory for each and
# their ratio (target: 600 files <= 1.5 x 20 files).
#
# Environment: BENCH_FILES (clips of the command-line batch, default 2000), BENCH_KEEP=1 keeps the
# work folder.
set -euo pipefail

files="${BENCH_FILES:-2000}"
[[ "$files" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_FILES must be a positive number" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source bench/common.sh

[[ -x /usr/bin/time ]] || install_packages time

cmake --preset release >/dev/null
targets=(velmora-cli make_fixtures)
gui=0
if command -v xvfb-run >/dev/null; then
    gui=1
    targets+=(velmora-gui-convertbench)
fi
build_release "${targets[@]}"
build="$root/build/release"
cli="$build/cli/velmora-cli"

make_work_folder large-batch

# One small clip, copied: the batch measures the run, not the variety of its files.
"$build/tools/make_fixtures/make_fixtures" "$work/fixtures" >/dev/null
"$cli" convert "$work/fixtures/mpeg4_mp3.avi" --duration 1000 --frame-size 160x120 --ext avi \
    --video-codec mpeg4 --audio-codec mp2 --out-dir "$work/clip" >/dev/null
clip="$work/clip/mpeg4_mp3.avi"
mkdir -p "$work/in"
for ((i = 0; i < files; ++i)); do
    cp "$clip" "$(printf '%s/in/clip%05d.avi' "$work" "$i")"
done

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "velmora-cli convert of $files one-second clips, --jobs 2, ulimit -n 256:"
status=0
set +e
(
    ulimit -n 256
    /usr/bin/time -v -o "$work/time.txt" "$cli" convert "$work"/in/*.avi --jobs 2 --out-dir "$work/out" \
        >"$work/convert.log" 2>"$work/convert.err"
)
code=$?
set -e
converted="$(find "$work/out" -maxdepth 1 -type f -name '*.mkv' | wc -l)"
leftover="$(find "$work/out" -maxdepth 1 -type f -name '.*.part' | wc -l)"
summary="$(grep -E '^Converted ' "$work/convert.log" | tail -1 || true)"
wall="$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
peak="$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$work/time.txt")"
echo "  exit status $code; $summary"
echo "  outputs: $converted of $files, temporary files left: $leftover"
if grep -q "Too many open files" "$work/convert.err"; then echo "  Too many open files"; fi
echo "  wall time: $wall"
awk -v k="$peak" 'BEGIN { printf "  peak memory: %.1f MB\n", k / 1024 }'
if [[ "$code" -ne 0 || "$converted" -ne "$files" || "$leftover" -ne 0 ]]; then status=1; fi

if ((gui)); then
    echo "main window (velmora-gui-convertbench under Xvfb), two conversions at once:"
    declare -A peaks
    for n in 20 600; do
        out="$(SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
            "$build/bench/velmora-gui-convertbench" "$clip" "$n" 2>/dev/null)" || status=1
        peaks[$n]="$(sed -n 's/^peak memory after run: \([0-9]*\) kB$/\1/p' <<<"$out")"
        written="$(sed -n 's/^outputs written: //p' <<<"$out")"
        run="$(sed -n 's/^run: //p' <<<"$out")"
        awk -v n="$n" -v w="$written" -v r="$run" -v k="${peaks[$n]}" \
            'BEGIN { printf "  %4d files: %s written in %s, peak memory %.1f MB\n", n, w, r, k / 1024 }'
    done
    awk -v a="${peaks[600]}" -v b="${peaks[20]}" 'BEGIN {
        r = b > 0 ? a / b : 0
        printf "  peak memory ratio 600 / 20 files: %.2f (target <= 1.5) %s\n", r, r <= 1.5 ? "ok" : "OVER"
        exit r <= 1.5 ? 0 : 1
    }' || status=1
else
    echo "main window: skipped (no xvfb-run)"
fi
exit "$status"
