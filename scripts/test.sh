#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, then the tests
# that host the built plug-in binaries).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${AUREVO_BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

# Some tests open real windows (the sound name prompt): without a display they
# get one virtual X server for the whole run.
display=()
if [ -z "${DISPLAY:-}" ]; then
    display=(xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp")
fi
"${display[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
