#!/usr/bin/env bash
# Takes pictures of every window (the main window in each theme, empty, with rows and grown; the
# dialogs in two themes; the progress window during a run) and keeps them in docs/screenshots.
# The window suites draw them on the offscreen platform, the real program's test under Xvfb.
# Usage: scripts/screenshots.sh [preset]   (default: asan, built by ./test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-asan}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
shots="build/$preset/screenshots"
rm -rf "$shots"
ctest --preset "$preset" -R 'e2e\.StartupXvfb|gui\.(ProfileEditor|Preferences|WaterMark|FileInfo|CropEditor|TrimEditor)Test$'
mkdir -p docs/screenshots
rm -f docs/screenshots/*.png
cp "$shots"/*.png docs/screenshots/
echo "$(ls docs/screenshots | wc -l) pictures in docs/screenshots"
