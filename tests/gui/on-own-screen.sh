#!/usr/bin/env bash
# Runs a window test on an X screen of its own, so that no other test's window
# can take the keyboard focus from it (a popup menu closes when its application
# loses the focus). Without Xvfb the test runs as it is, on the display it has
# or none (and then skips itself).
here=$(dirname "$0")
if command -v Xvfb >/dev/null; then
    exec bash "$here/../../scripts/with-xvfb.sh" "-screen 0 1280x1024x24" "$@"
fi
exec "$@"
