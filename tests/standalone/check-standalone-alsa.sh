#!/usr/bin/env bash
# Starts the standalone app with no JACK server, as on a plain desktop, twice: a
# first run (no settings) and a run whose saved settings name JACK. Each time the
# app must play through ALSA's default device and print nothing on its way up.
# The default device of the test's own ALSA configuration writes what it plays
# into a FIFO that the test reads, so the app's audio runs at the pace of the
# reader and nothing piles up on disk. Exit 77 (skipped) without a display.
#   check-standalone-alsa.sh APP
set -euo pipefail

app=$1

if [ -z "${DISPLAY:-}" ]; then
    echo "no X display: skipped (scripts/test.sh runs the suite on a virtual screen)"
    exit 77
fi

scratch=$(mktemp -d)
pid=""
reader=""
cleanup() {
    for p in $pid $reader; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

run() {
    local name=$1 home="$scratch/$1"
    mkdir -p "$home/.config"
    mkfifo "$home/played"
    cat >"$home/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$home/played"
    format "raw"
}
EOF
    [ "$name" = saved-jack ] && cat >"$home/.config/ZQ-Aurevo.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
EOF

    # 64 KiB of what the app plays; the bound only guards against a hang.
    timeout 60 head -c 65536 "$home/played" >"$home/captured" &
    reader=$!
    # A server name nobody runs, so a JACK server of another test is not found either.
    HOME="$home" JACK_DEFAULT_SERVER="aurevo-absent-$$" "$app" >"$home/app.log" 2>&1 &
    pid=$!

    wait "$reader" || true
    reader=""
    local bytes
    bytes=$(stat -c %s "$home/captured")
    if [ "$bytes" -ne 65536 ]; then
        echo "FAIL ($name): the app did not play through ALSA's default device ($bytes bytes)"
        cat "$home/app.log"
        exit 1
    fi
    kill -0 "$pid" 2>/dev/null || { echo "FAIL ($name): the app exited"; cat "$home/app.log"; exit 1; }
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    if [ -s "$home/app.log" ]; then
        echo "FAIL ($name): the app printed on a normal start:"
        cat "$home/app.log"
        exit 1
    fi
    echo "$name: plays through ALSA's default device, prints nothing"
}

run first-run
run saved-jack
