#!/usr/bin/env bash
# Starts the standalone app on a screen of 192 dpi (its own Xvfb, so the desktop
# scale is the test's, not this machine's) and checks that the editor came up at
# twice its 960 x 640 design size. Exit 77 (skipped) without Xvfb, and without
# a display for the suite: then no screen of ours may take display :0, where the
# framework in other tests looks when DISPLAY is not set.
#   check-standalone-hidpi.sh APP SCREENSHOT.png
set -euo pipefail

app=$1
shot=$2
here=$(dirname "$0")

if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: skipped (scripts/test.sh runs the suite on a virtual screen)"
    exit 77
fi

bash "$here/../../scripts/with-xvfb.sh" "-screen 0 2560x1600x24 -dpi 192" \
    bash "$here/check-standalone.sh" "$app" "$shot"

# The screenshot holds the window: the editor plus the app's own title bar and frame.
read -r width height <<<"$(identify -format '%w %h' "$shot")"
echo "window at 192 dpi: ${width}x${height}"
[ "$width" -ge 1920 ] && [ "$height" -ge 1280 ] || { echo "FAIL: the editor did not follow the screen's scale"; exit 1; }
echo "standalone editor follows the 192 dpi screen"
