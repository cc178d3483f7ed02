#!/usr/bin/env bash
# Counts the instructions per stereo frame of IMPULSE with a 12 s true-stereo
# response (at block 512 unless told) and compares them with the budget.
# Usage: callgrind-impulse.sh path/to/aurevo_impulse_count [budget] [chain|plugin] [block] [seconds] [channels]
# ("plugin" counts the whole processBlock instead of the IMPULSE chain alone;
# seconds and channels describe the response, 12 and 4 unless told).
set -euo pipefail
counter=$1
budget=${2:-3900}
what=${3:-}
block=${4:-512}
seconds=${5:-12}
channels=${6:-4}
out=$(mktemp)
trap 'rm -f "$out" "$out.log"' EXIT

case $channels in
    1) kind=mono ;;
    2|3) kind=stereo ;;
    *) kind="true stereo" ;;
esac
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$counter" ${what:-chain} "$block" "$seconds" "$channels" > "$out.log" 2>/dev/null
frames=$(awk '/^frames/ { print $2 }' "$out.log")
total=$(awk '/^totals:/ { print $2 }' "$out")
perFrame=$(( total / frames ))
echo "IMPULSE $seconds s $kind, block $block${what:+, $what}: $perFrame instructions per stereo frame (budget $budget)"
[ "$perFrame" -le "$budget" ]
