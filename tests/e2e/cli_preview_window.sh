#!/usr/bin/env bash
# velmora-cli engine --preview: on a display the conversion shows a window named after the time of
# the picture it writes and still converts to the end; without a display it says so and converts.
# Usage: cli_preview_window.sh VELMORA_CLI FIXTURE_DIR
set -euo pipefail
cli=$1
fixture=$2/mpeg4_mp3.avi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${VELMORA_ON_DISPLAY:-}" ]; then
  # Without a display the preview is refused with its reason and the file converts.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$cli" engine --preview -i "$fixture" -vcodec mpeg4 "$work/headless.avi" >"$work/headless.log" 2>&1 ||
    fail "the run without a display failed: $(cat "$work/headless.log")"
  grep -q "No preview window: no display" "$work/headless.log" || fail "no reason given without a display"
  [ -s "$work/headless.avi" ] || fail "nothing converted without a display"
  # The rest runs again on a display of its own.
  rm -rf "$work"
  export VELMORA_ON_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$cli" "$2"
fi
export QT_QPA_PLATFORM=xcb
# at the source's own rate the two-second clip leaves time to find its window
"$cli" engine --preview -re -i "$fixture" -vcodec mpeg4 "$work/shown.avi" >"$work/shown.log" 2>&1 &
pid=$!
seen=""
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -Eq '"[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}"'; then
    seen=yes
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the run with a preview ended with $status: $(cat "$work/shown.log")"
[ -n "$seen" ] || fail "no window named with a picture time appeared"
[ -s "$work/shown.avi" ] || fail "nothing converted with a preview"
if xwininfo -root -tree 2>/dev/null | grep -Eq '"[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}"'; then
  fail "the preview window outlived the program"
fi
echo "preview window shown, conversion complete"
