#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, then the tests
# that host the built plug-in binaries), then the unit tests again in a
# ThreadSanitizer build of the shared code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${AUREVO_BUILD_DIR:-build}
jobs=${AUREVO_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
# Editor tests that open real windows need an X display; without one (CI, a
# terminal session) the whole run gets a virtual one. Headless tests do not care.
with_display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    with_display=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
fi
"${with_display[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600

# The audio, message, loader and host threads meet in the shared code: any data
# race ThreadSanitizer sees fails the test that caused it.
tsan=${AUREVO_TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREVO_SANITIZE=thread \
      -DAUREVO_PLUGIN_FORMATS_ONLY_SHARED=ON -DAUREVO_BUILD_BENCH=OFF -DAUREVO_BUILD_TOOLS=OFF
cmake --build "$tsan" --parallel "$jobs" --target aurevo_unit_tests
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
    "${with_display[@]}" ctest --test-dir "$tsan" --output-on-failure --parallel "$jobs" --timeout 600
