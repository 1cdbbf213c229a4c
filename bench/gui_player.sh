#!/usr/bin/env bash
# Plays the player benchmark's clip (made by bench/player.sh: 20 s 1920x1080 30 fps H.264 + AAC) in
# the real main window under Xvfb with the release build: the pictures handed to the preview panel,
# the pictures it painted, the late ones (judged as `velmora-cli play` judges them) and the
# process's CPU time, beside the headless figures and the ratio of the two CPU times.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
headless="$(bench/player.sh)"
cmake --build --preset release --target velmora-gui-playbench >/dev/null

clip="$root/build/bench/player-1080p30.mp4"
cpu="$(mktemp)"
trap 'rm -f "$cpu"' EXIT
gui="$(SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' \
    /usr/bin/time -f '%U %S' -o "$cpu" build/release/bench/velmora-gui-playbench "$clip" 2>/dev/null)"
guiCpu="$(awk '{ printf "%.2f", $1 + $2 }' "$cpu")"
headlessCpu="$(sed -n 's/^cpu time: \([0-9.]*\) s$/\1/p' <<<"$headless")"

echo "headless, velmora-cli play:"
sed 's/^/  /' <<<"$headless"
echo "main window under Xvfb:"
sed 's/^/  /' <<<"$gui"
echo "  cpu time: $guiCpu s"
awk -v g="$guiCpu" -v h="$headlessCpu" 'BEGIN { printf "cpu time ratio (window / headless): %.2f\n", g / h }'
