#!/usr/bin/env bash
# Plays a 20 s 1920x1080 30 fps H.264 + AAC clip headless with the release build and prints the
# pictures shown, the late pictures (judged by the sound heard), the largest a/v offset, the open
# time and the process's CPU time (user + system), then how often the open file wakes the process
# while it plays and while it is paused; all with SDL's dummy sound driver, then the pictures and the
# offsets again on a private sound server (tests/sound/sound-server.sh), whose clock is a real
# device's. The clip is generated once into build/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target velmora-cli velmora-player-wakebench make_fixtures >/dev/null

clip="$root/build/bench/player-1080p30.mp4"
if [[ ! -f "$clip" ]]; then
    mkdir -p "$(dirname "$clip")"
    # written under a temporary name so an interrupted run is not mistaken for the clip
    build/release/tools/make_fixtures/make_fixtures --bench-clip "$clip.tmp.mp4"
    mv "$clip.tmp.mp4" "$clip"
fi

cpu="$(mktemp)"
server="$(mktemp -d)"
trap 'tests/sound/sound-server.sh stop "$server"; rm -rf "$cpu" "$server"' EXIT
out="$(SDL_AUDIODRIVER=dummy /usr/bin/time -f '%U %S' -o "$cpu" build/release/cli/velmora-cli play "$clip" 2>/dev/null)"
echo "clip: $clip (1920x1080, 30 fps, 20 s, H.264 + AAC)"
grep -E '^(pictures shown|pictures late|a/v offset max|open time):' <<<"$out"
awk '{ printf "cpu time: %.2f s\n", $1 + $2 }' "$cpu"
SDL_AUDIODRIVER=dummy build/release/bench/velmora-player-wakebench "$clip"
tests/sound/sound-server.sh start "$server" >/dev/null
echo "on the private sound server:"
SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$server/native" build/release/cli/velmora-cli play "$clip" 2>/dev/null |
    grep -E '^(pictures shown|pictures late|a/v offset max):' | sed 's/^/  /'
