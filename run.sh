#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and runs the converter:
#   ./run.sh                  the desktop program, velmora
#   ./run.sh FILE...          the desktop program with these files (or folders) in its job list
#   ./run.sh SUBCOMMAND ...   the command-line tool, velmora-cli (probe, frame, engine, convert, formats, play)
set -euo pipefail
cd "$(dirname "$0")"

if [ $# -gt 0 ] && [ ! -e "$1" ]; then
    ./scripts/install-deps.sh >&2
    cmake --preset release >/dev/null
    cmake --build --preset release --target velmora-cli >&2
    exec ./build/release/cli/velmora-cli "$@"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "velmora needs a display and none is set (DISPLAY, WAYLAND_DISPLAY); without one, run: xvfb-run -a ./run.sh $*" >&2
    exit 1
fi
./scripts/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release --target velmora >&2
exec ./build/release/app/velmora "$@"
