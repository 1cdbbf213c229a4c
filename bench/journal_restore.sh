#!/usr/bin/env bash
# The crash journal of a large job list brought back by the real main window: the release build's
# velmora-gui-journalbench under Xvfb, BENCH_RUNS times (default 5), with a journal of BENCH_ROWS
# rows (default 10,000: one finished, one converting, the others waiting, as a crash in a large
# batch leaves them). Prints each run and the median of the window's start with the journal, of
# the same start with no journal, of the restore (their difference) and of the time until the
# restored list is written back (target: 10,000 rows restored in under a second).
set -euo pipefail

rows="${BENCH_ROWS:-10000}"
runs="${BENCH_RUNS:-5}"
[[ "$rows" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ ]] ||
    { echo "BENCH_ROWS and BENCH_RUNS must be positive numbers" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source bench/common.sh

command -v xvfb-run >/dev/null || install_packages xvfb xauth
cmake --preset release >/dev/null
build_release velmora-gui-journalbench

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for ((run = 1; run <= runs; run++)); do
    out="$(SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
        build/release/bench/velmora-gui-journalbench "$rows" 2>/dev/null)"
    figure() { sed -n "s/^$1: \([0-9-]*\) ms.*/\1/p" <<<"$out"; }
    echo "run $run: shown with the journal $(figure 'window shown, journal restored') ms," \
        "without $(figure 'window shown, no journal') ms, restore $(figure restore) ms," \
        "written back $(sed -n 's/^restored list written back: \([0-9]*\) ms.*/\1/p' <<<"$out") ms"
    echo "$(figure 'window shown, journal restored') $(figure 'window shown, no journal') $(figure restore)" \
        "$(sed -n 's/^restored list written back: \([0-9]*\) ms.*/\1/p' <<<"$out")" >>"$results"
done
head -1 <<<"$out"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median of $runs runs:"
echo "  window shown with the journal: $(cut -d' ' -f1 "$results" | median) ms"
echo "  window shown without a journal: $(cut -d' ' -f2 "$results" | median) ms"
echo "  restore: $(cut -d' ' -f3 "$results" | median) ms"
echo "  restored list written back: $(cut -d' ' -f4 "$results" | median) ms after the window's construction"
