#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and runs the converter's front end.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release --target velmora-cli >&2
exec ./build/release/cli/velmora-cli "$@"
