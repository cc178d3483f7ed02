#!/usr/bin/env bash
# Callgrind instructions per stereo frame of the reverb engines at 48 kHz, noise
# in (bench/EngineCount.cpp counts only the measured region). Clock-free: the
# figures do not move with the machine or its load, so budgets on them can fail
# honestly anywhere.
#
# With the cache simulated (every case of the table, and the cases a cycle
# budget names), also the data cache misses per frame, first level (reads D1mr,
# writes D1mw) and last level (LL, reads and writes), and an estimated cycle
# count: instructions + 10 x first-level misses + 100 x last-level misses. The
# simulated caches are fixed here, not read from the machine, so the figures
# are the same everywhere: 32 KB 8-way first level (instructions and data), 8 MB
# 16-way last level, 64-byte lines.
#
# The work a block costs beside its frames (parameter reads, settings, fades,
# sleep checks, the chunk loop, a plug-in wrapper's bus setup and parameter
# queues) shows as the difference between a small block and a large one: with
# o instructions per block and w per frame, a block of B frames costs
# w + o / B per frame, so o = (f64 - f2048) / (1/64 - 1/2048).
#
# glibc's memset and memcpy switch to "rep stos" / "rep movs" above a few
# kilobytes, which callgrind counts one instruction per byte (or per word):
# the counts would then grow with the block for no work the processor does.
# The counts run with those switches out of reach, so a copy costs its vector
# loop at every size.
#
# Usage: callgrind-engines.sh path/to/aurevo_engine_count [--vst3 path/to/aurevo_vst3_count] [BUDGET...]
#   Without budgets: every case, one table (the VST3 cases too with --vst3),
#   then the per-block cost of each case counted at blocks 64 and 2048.
#   With budgets: only the cases they name, then exit 1 if any is over.
#   A BUDGET is CASE=N (at most N instructions per frame), CASE=K*OTHER (at
#   most K times the figure of case OTHER), CASE:cycles=N (at most N
#   estimated cycles per frame) or NAME@SMALL-LARGE:block=N (at most N
#   instructions per block beside the frames, from NAME@SMALL and
#   NAME@LARGE), for example
#       hall@512=700 'hall@1=2*hall@512' default@512=1000 hall@512:cycles=700
#       'default@64=1.1*default@2048' default@64-2048:block=3000
#   Cases: room|hall|chamber|plate|cloud@BLOCK (one engine alone; with "plain-"
#   in front, on the loop built for plain x86-64; with "sweep-", while P1 sweeps),
#   default@BLOCK, single@BLOCK (one HALL engine: the default state at mix
#   100 %), silent@BLOCK, parallelo@BLOCK, serie@BLOCK, split@BLOCK (the
#   plug-in's processBlock), vst3-default@BLOCK, vst3-single@BLOCK (the same
#   through the VST3 module's process() and the framework's wrapper, as a host
#   calls it; needs --vst3).
# The cases run side by side, AUREVO_JOBS at a time (default: every core).
set -euo pipefail
counter=$1
shift
vst3_counter=""
if [ "${1:-}" = "--vst3" ]; then
    vst3_counter=$2
    shift 2
fi
export GLIBC_TUNABLES=glibc.cpu.x86_rep_stosb_threshold=0x7fffffff:glibc.cpu.x86_rep_movsb_threshold=0x7fffffff
jobs=${AUREVO_JOBS:-$(nproc)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cases=()
simulated=()
if [ $# -eq 0 ]; then
    for voicing in room hall chamber plate cloud; do
        for block in 512 64 1; do
            cases+=("$voicing@$block")
        done
    done
    cases+=(plain-hall@512 plain-hall@64 plain-hall@1)
    cases+=(sweep-hall@512 sweep-cloud@512 plain-sweep-hall@512)
    cases+=(default@512 silent@512 parallelo@512 serie@512 split@512)
    cases+=(default@64 default@2048 single@512 single@64 single@2048)
    if [ -n "$vst3_counter" ]; then
        cases+=(vst3-default@512 vst3-default@64 vst3-default@2048 vst3-single@512 vst3-single@64 vst3-single@2048)
    fi
    simulated=("${cases[@]}")
else
    for budget in "$@"; do
        case "$budget" in
            *=*) ;;
            *) echo "not a budget: $budget (CASE=N, CASE=K*OTHER or CASE:cycles=N)" >&2; exit 2 ;;
        esac
        what=${budget%%=*}
        if [[ "$what" == *:block ]]; then
            if ! [[ "$what" =~ ^([a-z0-9-]+)@([0-9]+)-([0-9]+):block$ ]]; then
                echo "not a per-block budget: $budget (NAME@SMALL-LARGE:block=N)" >&2
                exit 2
            fi
            cases+=("${BASH_REMATCH[1]}@${BASH_REMATCH[2]}" "${BASH_REMATCH[1]}@${BASH_REMATCH[3]}")
            continue
        fi
        if [[ "$what" == *:cycles ]]; then
            what=${what%:cycles}
            simulated+=("$what")
        fi
        cases+=("$what")
        limit=${budget#*=}
        [[ "$limit" == *\** ]] && cases+=("${limit#*\*}")
    done
    mapfile -t cases < <(printf '%s\n' "${cases[@]}" | awk '!seen[$0]++')
fi

for what in "${simulated[@]}"; do
    touch "$dir/$what.simulate"
done

# One valgrind per case; each leaves "<case> <instructions> [<D1mr> <D1mw> <LL>
# <cycles>]" per frame in its file.
count_one() {
    local what=$1 out="$dir/$1" cache=() program=$counter
    [ -e "$out.simulate" ] && cache=(--cache-sim=yes --I1=32768,8,64 --D1=32768,8,64 --LL=8388608,16,64)
    if [[ "$what" == vst3-* ]]; then
        if [ -z "$vst3_counter" ]; then
            echo "$what: a VST3 case needs --vst3 path/to/aurevo_vst3_count" >&2
            return 1
        fi
        program=$vst3_counter
    fi
    if ! valgrind --tool=callgrind --instr-atstart=no "${cache[@]}" --callgrind-out-file="$out.cg" \
             "$program" "$what" > "$out.log" 2> "$out.err"; then
        echo "$what: the counter failed" >&2
        tail -n 20 "$out.err" >&2
        return 1
    fi
    local frames
    frames=$(awk '/^frames/ { print $2 }' "$out.log")
    # events: Ir, then with the cache simulated Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw.
    awk -v f="$frames" -v w="$what" '/^totals:/ {
        if (NF >= 10)
            printf "%s %.1f %.2f %.2f %.2f %.1f\n", w, $2 / f, $6 / f, $7 / f, ($9 + $10) / f,
                   ($2 + 10 * ($6 + $7) + 100 * ($9 + $10)) / f
        else
            printf "%s %.1f\n", w, $2 / f
    }' "$out.cg" > "$out.count"
    awk -v f="$frames" '/^totals:/ { printf "%.4f\n", $2 / f }' "$out.cg" > "$out.exact"
}
export -f count_one
export counter vst3_counter dir
printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} bash -c 'count_one "$1"' _ {}

figure() { awk '{ print $2 }' "$dir/$1.count"; }
cycles() { awk '{ print $6 }' "$dir/$1.count"; }
# Instructions per block beside the frames, from the per-frame figures of two block sizes.
per_block() {   # name, small block, large block
    awk -v s="$(cat "$dir/$1@$2.exact")" -v l="$(cat "$dir/$1@$3.exact")" -v bs="$2" -v bl="$3" \
        'BEGIN { printf "%.0f", (s - l) / (1 / bs - 1 / bl) }'
}

echo "per stereo frame, 48 kHz, noise in"
over=0
if [ $# -eq 0 ]; then
    printf '%-20s %12s %8s %8s %8s %8s\n' case instructions D1mr D1mw LL cycles
    for what in "${cases[@]}"; do
        read -r _ ir d1mr d1mw ll cyc < "$dir/$what.count"
        printf '%-20s %12s %8s %8s %8s %8s\n' "$what" "$ir" "$d1mr" "$d1mw" "$ll" "$cyc"
    done
    echo
    echo "per block beside the frames, from blocks 64 and 2048"
    printf '%-20s %12s %14s\n' case instructions "64 / 2048"
    for what in "${cases[@]}"; do
        [[ "$what" == *@64 ]] || continue
        name=${what%@64}
        [ -e "$dir/$name@2048.count" ] || continue
        printf '%-20s %12s %14s\n' "$name" "$(per_block "$name" 64 2048)" \
            "$(awk -v s="$(figure "$name@64")" -v l="$(figure "$name@2048")" 'BEGIN { printf "%.3f", s / l }')"
    done
    exit 0
fi

printf '%-28s %10s %28s\n' case "per frame" budget
for budget in "$@"; do
    what=${budget%%=*}
    limit=${budget#*=}
    if [[ "$what" == *:block ]]; then
        [[ "$what" =~ ^([a-z0-9-]+)@([0-9]+)-([0-9]+):block$ ]]
        value=$(per_block "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}")
    elif [[ "$what" == *:cycles ]]; then
        value=$(cycles "${what%:cycles}")
    else
        value=$(figure "$what")
    fi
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
    printf '%-28s %10s %28s%s\n' "$what" "$value" "$shown" "$verdict"
done
exit "$over"
