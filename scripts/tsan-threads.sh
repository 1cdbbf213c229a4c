#!/usr/bin/env bash
# Runs the tests that exercise threads (the conversion component, engine workers, stops and
# pauses, hooks and previews handed to the main thread, the player, the windows' binding to the
# media side's threads, the preview pane and the trim editor with their panels fed from the
# player's threads) under ThreadSanitizer; a data race fails the run. `.ci/run` calls it after
# ./test.sh. Only what these tests need is built.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target velmora_thread_tests velmora_player_tests MediaBindingTest PreviewPaneTest TrimEditorTest make_fixtures
ctest --preset tsan -j "$(nproc)" -R '^(media_fixtures|threads\.|player\.|gui\.(MediaBindingTest|PreviewPaneTest|TrimEditorTest))'
