#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, then the tests
# that host the built plug-in binaries), then the unit tests again in a
# ThreadSanitizer build of the shared code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${AUREVO_BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600

# The audio, message, loader and host threads meet in the shared code: any data
# race ThreadSanitizer sees fails the test that caused it.
tsan=${AUREVO_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREVO_SANITIZE=thread \
      -DAUREVO_PLUGIN_FORMATS_ONLY_SHARED=ON -DAUREVO_BUILD_BENCH=OFF -DAUREVO_BUILD_TOOLS=OFF
cmake --build "$tsan" --parallel "$jobs" --target aurevo_unit_tests
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
    ctest --test-dir "$tsan" --output-on-failure --parallel "$jobs" --timeout 600
