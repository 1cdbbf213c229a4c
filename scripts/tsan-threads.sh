#!/usr/bin/env bash
# Runs the tests that exercise threads (the conversion component, engine workers, stops and
# pauses, hooks and previews handed to the main thread, the player, the windows' binding to the
# media side's threads, the player session with the preview pane and the trim editor fed from the
# player's threads, the conversion preview window) under ThreadSanitizer; a data race fails the
# run. `.ci/run` calls it after ./test.sh. Only what these tests need is built.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target velmora_thread_tests velmora_player_tests MediaBindingTest PlayerSessionTest PreviewPaneTest TrimEditorTest EnginePreviewWindowTest make_fixtures
# The tables of picture-to-sound offsets measure timing, which a build this much slower
# cannot keep; its threads are the same as the other player tests'.
ctest --preset tsan -j "$(nproc)" -R '^(media_fixtures|threads\.|player\.|gui\.(MediaBindingTest|PlayerSessionTest|PreviewPaneTest|TrimEditorTest|EnginePreviewWindowTest))' \
  -E 'AVSync'
