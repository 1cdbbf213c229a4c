#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite.
# Usage: ./test.sh [preset]   (default: asan = AddressSanitizer + UBSan)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-asan}"
./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# A failed test runs once more before it counts: LeakSanitizer's exit-time check has crashed
# ("Tracer caught signal 11") after a window suite had passed every case. A test that fails
# twice fails the run.
ctest --preset "$preset" -j "$(nproc)" --repeat until-pass:2
