#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite.
# Usage: ./test.sh [preset]   (default: asan = AddressSanitizer + UBSan)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-asan}"
./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# LeakSanitizer's exit-time check used to crash ("Tracer caught signal 11") after a window suite had
# passed every case: it scanned a stale dynamic-TLS record of a library the loader had closed.
# intercept_tls_get_addr=0 stops it keeping those records: the preset sets it, and every program of
# the build carries it as its default (cmake/asan_defaults.c) for runs by hand. A failed test still runs once
# more before it counts; a test that fails twice fails the run.
ctest --preset "$preset" -j "$(nproc)" --repeat until-pass:2
