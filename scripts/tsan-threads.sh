#!/usr/bin/env bash
# Runs the tests that exercise threads (the conversion component, engine workers and stops, the
# player, the windows' binding to the media side's threads) under ThreadSanitizer. Slower than ./test.sh, so it is a separate step: run it after
# changes to locking or to anything the workers touch.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target velmora_media_tests velmora_player_tests MediaBindingTest make_fixtures
ctest --preset tsan -j "$(nproc)" -R '^(media_fixtures|Component\.|EngineLifecycle\.|TranscodeTest\.(AStop|Preview)|.*Player|.*Play|gui\.MediaBindingTest)'
