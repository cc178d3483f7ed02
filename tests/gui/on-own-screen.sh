#!/usr/bin/env bash
# Runs a window test on an X screen of its own, so that no other test's window
# can take the keyboard focus from it (a popup menu closes when its application
# loses the focus). Only when the suite has a display at all: without one the
# test runs as it is and skips itself, and no screen of ours takes display :0,
# where the framework looks when DISPLAY is not set.
here=$(dirname "$0")
if [ -n "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    exec bash "$here/../../scripts/with-xvfb.sh" "-screen 0 1280x1024x24" "$@"
fi
exec "$@"
