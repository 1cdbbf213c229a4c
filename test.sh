#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite.
# Usage: ./test.sh [preset]   (default: asan = AddressSanitizer + UBSan)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-asan}"
./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
