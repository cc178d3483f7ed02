#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, then the tests
# that host the built plug-in binaries).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${AUREVO_BUILD_DIR:-build}
jobs=${AUREVO_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
# Editor tests that open real windows need an X display; without one (CI, a
# terminal session) the whole run gets a virtual one. Headless tests do not care.
run_ctest=(ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600)
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${run_ctest[@]}"
else
    "${run_ctest[@]}"
fi
