#!/usr/bin/env bash
# Callgrind instructions per stereo frame of the reverb engines at 48 kHz, noise
# in (bench/EngineCount.cpp counts only the measured region). Clock-free: the
# figures do not move with the machine or its load, so budgets on them can fail
# honestly anywhere.
#
# Usage: callgrind-engines.sh path/to/aurevo_engine_count [BUDGET...]
#   Without budgets: every case, one table.
#   With budgets: only the cases they name, then exit 1 if any is over.
#   A BUDGET is CASE=N (at most N instructions per frame) or CASE=K*OTHER (at
#   most K times the figure of case OTHER), for example
#       hall@512=700 'hall@1=2*hall@512' default@512=1000
#   Cases: room|hall|chamber|plate|cloud@BLOCK (one engine alone; with "plain-"
#   in front, on the loop built for plain x86-64; with "sweep-", while P1 sweeps),
#   default@BLOCK, silent@BLOCK, parallelo@BLOCK, serie@BLOCK, split@BLOCK (the plug-in).
# The cases run side by side, AUREVO_JOBS at a time (default: every core).
set -euo pipefail
counter=$1
shift
jobs=${AUREVO_JOBS:-$(nproc)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cases=()
if [ $# -eq 0 ]; then
    for voicing in room hall chamber plate cloud; do
        for block in 512 64 1; do
            cases+=("$voicing@$block")
        done
    done
    cases+=(plain-hall@512 plain-hall@64 plain-hall@1)
    cases+=(sweep-hall@512 sweep-cloud@512 plain-sweep-hall@512)
    cases+=(default@512 silent@512 parallelo@512 serie@512 split@512)
else
    for budget in "$@"; do
        case "$budget" in
            *=*) ;;
            *) echo "not a budget: $budget (CASE=N or CASE=K*OTHER)" >&2; exit 2 ;;
        esac
        cases+=("${budget%%=*}")
        limit=${budget#*=}
        [[ "$limit" == *\** ]] && cases+=("${limit#*\*}")
    done
    mapfile -t cases < <(printf '%s\n' "${cases[@]}" | awk '!seen[$0]++')
fi

# One valgrind per case; each leaves "<case> <instructions per frame>" in its file.
count_one() {
    local what=$1 out="$dir/$1"
    if ! valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out.cg" \
             "$counter" "$what" > "$out.log" 2> "$out.err"; then
        echo "$what: the counter failed" >&2
        tail -n 20 "$out.err" >&2
        return 1
    fi
    local frames total
    frames=$(awk '/^frames/ { print $2 }' "$out.log")
    total=$(awk '/^totals:/ { print $2 }' "$out.cg")
    awk -v t="$total" -v f="$frames" -v w="$what" 'BEGIN { printf "%s %.1f\n", w, t / f }' > "$out.count"
}
export -f count_one
export counter dir
printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} bash -c 'count_one "$1"' _ {}

figure() { awk '{ print $2 }' "$dir/$1.count"; }

echo "instructions per stereo frame, 48 kHz, noise in"
over=0
if [ $# -eq 0 ]; then
    printf '%-16s %10s\n' case "per frame"
    for what in "${cases[@]}"; do
        printf '%-16s %10s\n' "$what" "$(figure "$what")"
    done
    exit 0
fi

printf '%-16s %10s %28s\n' case "per frame" budget
for budget in "$@"; do
    what=${budget%%=*}
    limit=${budget#*=}
    value=$(figure "$what")
    if [[ "$limit" == *\** ]]; then
        factor=${limit%%\**}
        other=${limit#*\*}
        allowed=$(awk -v k="$factor" -v o="$(figure "$other")" 'BEGIN { printf "%.1f", k * o }')
        shown="$allowed ($factor x $other)"
    else
        allowed=$limit
        shown=$limit
    fi
    verdict=""
    if awk -v v="$value" -v a="$allowed" 'BEGIN { exit !(v > a) }'; then
        verdict="  OVER"
        over=1
    fi
    printf '%-16s %10s %28s%s\n' "$what" "$value" "$shown" "$verdict"
done
exit "$over"
