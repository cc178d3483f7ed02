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
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
