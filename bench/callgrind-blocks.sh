#!/usr/bin/env bash
# Per-block instruction counts of the IMPULSE chain (12 s true stereo, history
# full) at one block size: the median and worst block before a response change,
# and the worst block while the new response crossfades in (the 32 blocks from
# the change). A clock-free view of how evenly the work is spread, unmoved by
# other processes on the machine.
# Usage: callgrind-blocks.sh path/to/aurevo_impulse_count block
set -euo pipefail
counter=$1
block=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$dir/cg" "$counter" blocks "$block" > "$dir/log" 2>/dev/null
change=$(awk '/^change/ { print $2 }' "$dir/log")
count=$(awk '/^blocks/ { print $2 }' "$dir/log")
for i in $(seq 1 "$count"); do
    awk '/^(summary|totals):/ { print $2; exit }' "$dir/cg.$i"
done > "$dir/counts"
# Median of the steady blocks (those before the change), then the worst of each part.
median=$(head -n $((change - 1)) "$dir/counts" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
awk -v block="$block" -v change="$change" -v median="$median" '
    NR < change && $1 > idleWorst { idleWorst = $1 }
    NR >= change && NR < change + 32 && $1 > changeWorst { changeWorst = $1 }
    END {
        printf "IMPULSE 12 s true stereo, block %d: median %d instructions, worst %d (%.2fx) steady, worst %d (%.2fx) while a new response fades in\n", \
               block, median, idleWorst, idleWorst / median, changeWorst, changeWorst / median
    }' "$dir/counts"
