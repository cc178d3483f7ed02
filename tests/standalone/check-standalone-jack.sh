#!/usr/bin/env bash
# Runs the standalone app on JACK as a Linux user would: a JACK server of its
# own on the dummy driver (no sound card needed), the app started with JACK
# chosen in its settings file, then checks that the app's ports appear and that
# audio played into them comes back with a reverb tail (aurevo_jack_probe).
# Everything started here is stopped on the way out, pass or fail.
# Exit 77 (skipped) without an X display or without JACK's server and tools.
#   check-standalone-jack.sh APP PROBE
set -euo pipefail

app=$1
probe=$2

if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: skipped (scripts/test.sh runs the suite on a virtual screen)"
    exit 77
fi
for tool in jackd jack_lsp; do
    command -v "$tool" >/dev/null || { echo "no $tool (the jackd2 package): skipped"; exit 77; }
done

home=$(mktemp -d)   # the app's settings file goes here, not into the real home
# A server name of our own, so parallel runs and a user's server are left alone.
export JACK_DEFAULT_SERVER="aurevo-test-$$-$RANDOM"
jack_log="$home/jackd.log"
app_log="$home/app.log"
jack_pid=""
app_pid=""
stop() {
    local pid=$1
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    fi
}
cleanup() {
    stop "$app_pid"
    stop "$jack_pid"
    rm -rf "$home"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- jackd output ---"
    cat "$jack_log"
    echo "--- app output ---"
    cat "$app_log" 2>/dev/null || true
    exit 1
}

# Up to 300 tries, 0.1 s apart, while PID stays alive, until CHECK succeeds.
wait_for() {
    local pid=$1 what=$2
    shift 2
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || fail "$what: the process exited"
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    fail "$what: not within 300 tries"
}
ports_listed() { jack_lsp 2>/dev/null | grep -qx "$1"; }

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$jack_log" 2>&1 &
jack_pid=$!
wait_for "$jack_pid" "JACK server" ports_listed "system:playback_1"

# The framework's standalone app keeps its device choice in ~/.config/<name>.settings.
# Input is not muted here: the app mutes it by default against feedback loops
# through a microphone, and the check plays into it.
mkdir -p "$home/.config"
cat >"$home/.config/ZQ-Aurevo.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

HOME="$home" "$app" >"$app_log" 2>&1 &
app_pid=$!
for port in ZQ-Aurevo:in_1 ZQ-Aurevo:in_2 ZQ-Aurevo:out_1 ZQ-Aurevo:out_2; do
    wait_for "$app_pid" "the app's JACK port $port" ports_listed "$port"
done
echo "the app's JACK ports:"
jack_lsp | grep '^ZQ-Aurevo:'

"$probe" ZQ-Aurevo || fail "the app did not pass audio through its reverb"
kill -0 "$app_pid" 2>/dev/null || fail "the app exited while playing"
kill -0 "$jack_pid" 2>/dev/null || fail "the JACK server exited"
echo "standalone app runs on JACK and passes audio"
