#!/usr/bin/env bash
# CPU time of the built LV2 against two other reverbs, rendered side by side:
# 60 s of seeded white noise, stereo, 48 kHz, through ZQ-Aurevo in its default
# state and as one HALL engine (engine 2 off, engine 1 HALL, mix 100 %), and
# through GxZita_rev1 (Debian's guitarix-lv2) and Dragonfly Hall Reverb
# (dragonfly-reverb-lv2), both at their defaults with the dry signal out. The
# renders interleave (ours, ours, peer, peer, then again), N times, so a drift
# in the machine's load falls on all of them alike; it prints the median CPU
# time of each and the medians of the ratios taken within each repetition.
#
# A benchmark, not a test: its figures move with the machine, so nothing here
# passes or fails on them, and CI does not run it.
#
# Usage: bench/time-against-peers.sh [-n N] [-b "512 64 2048"] [-s SECONDS]
#                                    [--instructions] [--no-install] [BUILD|BUNDLE]
#   BUILD    a build folder (default: build) holding the LV2 bundle and
#            bench/aurevo_lv2_render:
#                cmake --build build --target ZQAurevo_LV2 aurevo_lv2_render
#   BUNDLE   a ZQ-Aurevo.lv2 folder of such a build
#   -n N     repetitions (default 9)
#   -b       block sizes, each timed in every repetition (default 512)
#   -s       seconds of noise timed per render (default 60), after 3 s untimed
#   --instructions  also count instructions per stereo frame of each render
#            under callgrind (2 s each; valgrind needed)
#   --no-install    skip a missing peer instead of installing it
# A missing peer's package is installed with apt-get, which needs root; without
# root, or when the install fails, that peer is skipped with a message.
set -euo pipefail

repetitions=9
blocks=512
seconds=60
count_instructions=0
install=1
target=build
while [ $# -gt 0 ]; do
    case "$1" in
        -n) repetitions=$2; shift 2 ;;
        -b) blocks=$2; shift 2 ;;
        -s) seconds=$2; shift 2 ;;
        --instructions) count_instructions=1; shift ;;
        --no-install) install=0; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
        *) target=$1; shift ;;
    esac
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || { echo "-n takes a positive count" >&2; exit 2; }
read -r -a block_list <<< "$blocks"
for block in "${block_list[@]}"; do
    [[ "$block" =~ ^[1-9][0-9]*$ ]] || { echo "-b takes block sizes: $block" >&2; exit 2; }
done

# The bundle and the host from the same build.
if [ -f "$target/manifest.ttl" ]; then
    bundle=$(cd "$target" && pwd)
    build=$(cd "$bundle/../../../.." && pwd)   # BUILD/ZQAurevo_artefacts/CONFIG/LV2/ZQ-Aurevo.lv2
elif [ -d "$target" ]; then
    build=$(cd "$target" && pwd)
    bundle=$(find "$build/ZQAurevo_artefacts" -maxdepth 3 -type d -name ZQ-Aurevo.lv2 2>/dev/null | head -n 1)
else
    echo "no build folder or bundle $target" >&2
    exit 2
fi
host="$build/bench/aurevo_lv2_render"
if [ -z "$bundle" ] || [ ! -f "$bundle/manifest.ttl" ] || [ ! -x "$host" ]; then
    echo "no LV2 bundle or no bench/aurevo_lv2_render in $build; build them first:" >&2
    echo "    cmake --build $build --target ZQAurevo_LV2 aurevo_lv2_render" >&2
    exit 2
fi

ours=https://zq-audio.invalid/plugins/zq-aurevo
hall_state=(--set "$ours:e2_on=0" --set "$ours:e1_type=1" --set "$ours:mix=1")

# name | Debian package | bundle folder | URI | control ports for full wet
peers=(
    "GxZita_rev1|guitarix-lv2|gx_zita_rev1.lv2|http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo|DRY_WET_MIX=1"
    "Dragonfly Hall|dragonfly-reverb-lv2|DragonflyHallReverb.lv2|https://github.com/michaelwillis/dragonfly-reverb|dry_level=0"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the bundles compared: an installed ZQ-Aurevo cannot stand in for the build's.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/ZQ-Aurevo.lv2"

bundle_of() {   # package, bundle folder name -> the installed folder, if any
    dpkg -L "$1" 2>/dev/null | grep -m 1 "/$2\$" || true
}

names=("ours (default)" "ours (one HALL)")
uris=("$ours" "$ours")
settings=("" "${hall_state[*]}")
versions=()
for entry in "${peers[@]}"; do
    IFS='|' read -r name package folder uri ports <<< "$entry"
    found=$(bundle_of "$package" "$folder")
    if [ -z "$found" ] && [ "$install" = 1 ]; then
        if [ "$(id -u)" = 0 ]; then
            echo "installing $package for $name ..." >&2
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package" \
                > "$work/apt-$package.log" 2>&1 || tail -n 5 "$work/apt-$package.log" >&2
            found=$(bundle_of "$package" "$folder")
        else
            echo "$name: $package is not installed and installing it needs root" >&2
        fi
    fi
    if [ -z "$found" ] || [ ! -d "$found" ]; then
        echo "$name: skipped ($package not installed)" >&2
        continue
    fi
    ln -s "$found" "$work/lv2/$folder"
    port_args=""
    for p in $ports; do port_args+="--port $p "; done
    names+=("$name")
    uris+=("$uri")
    settings+=("$port_args")
    versions+=("$name: $package $(dpkg-query -W -f '${Version}' "$package")")
done
export LV2_PATH="$work/lv2"

# One render, its line appended to the case's file; any words after the seed
# run the host (valgrind, for the counts).
render() {   # case index, block, out file, seconds, seed, [wrapper...]
    local i=$1 block=$2 out=$3 length=$4 seed=$5
    shift 5
    # shellcheck disable=SC2086  # the settings are words
    if ! "$@" "$host" "${uris[$i]}" --block "$block" --seconds "$length" --seed "$seed" ${settings[$i]} \
            >> "$out" 2> "$out.err"; then
        echo "${names[$i]} at block $block: the render failed" >&2
        tail -n 5 "$out.err" >&2
        exit 1
    fi
}

echo "ZQ-Aurevo: $bundle (git $(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo '?'))"
for v in "${versions[@]}"; do echo "$v"; done
echo "$seconds s of noise per render, blocks $blocks, $repetitions repetitions interleaved; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

for ((r = 1; r <= repetitions; ++r)); do
    for block in "${block_list[@]}"; do
        for i in "${!names[@]}"; do
            render "$i" "$block" "$work/case$i@$block" "$seconds" "$r"
        done
    done
    if [ -t 2 ]; then printf '\rrepetition %d of %d' "$r" "$repetitions" >&2; fi
done
if [ -t 2 ]; then echo >&2; fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

field() {   # key, file -> the key's values, one a line
    sed -n "s/.* $1=\([^ ]*\).*/\1/p" "$2"
}
median() {   # numbers on stdin -> their median
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for block in "${block_list[@]}"; do
    echo
    echo "block $block: median CPU time (s) of $seconds s of noise, ns per stereo frame, output RMS"
    for i in "${!names[@]}"; do
        f="$work/case$i@$block"
        printf '  %-18s %8.3f s  %7.1f ns  %7.2f dBFS\n' "${names[$i]}" \
            "$(field cpu "$f" | median)" "$(field ns_per_frame "$f" | median)" "$(field rms_dbfs "$f" | median)"
    done
    if [ "${#names[@]}" -gt 2 ]; then
        echo "  median ratio within a repetition (spread: lowest to highest):"
        for o in 0 1; do
            for ((p = 2; p < ${#names[@]}; ++p)); do
                paste -d' ' <(field cpu "$work/case$o@$block") <(field cpu "$work/case$p@$block") \
                    | awk '{ print $1 / $2 }' > "$work/ratio"
                printf '    %-18s / %-15s %6.3f  (%.3f to %.3f)\n' "${names[$o]}" "${names[$p]}" \
                    "$(median < "$work/ratio")" "$(sort -g "$work/ratio" | head -n 1)" "$(sort -g "$work/ratio" | tail -n 1)"
            done
        done
    fi
done

# Per-frame cost at each block against the largest, every case (per-block overhead).
if [ "${#block_list[@]}" -gt 1 ]; then
    largest=$(printf '%s\n' "${block_list[@]}" | sort -n | tail -n 1)
    echo
    echo "per-frame CPU time against block $largest (median ns per frame):"
    for i in "${!names[@]}"; do
        line=$(printf '  %-18s' "${names[$i]}")
        base=$(field ns_per_frame "$work/case$i@$largest" | median)
        for block in "${block_list[@]}"; do
            [ "$block" = "$largest" ] && continue
            line+=$(printf '  block %s: %.3f' "$block" "$(awk -v a="$(field ns_per_frame "$work/case$i@$block" | median)" -v b="$base" 'BEGIN { print a / b }')")
        done
        echo "$line"
    done
fi

if [ "$count_instructions" = 1 ]; then
    command -v valgrind > /dev/null || { echo "--instructions needs valgrind" >&2; exit 1; }
    echo
    echo "instructions per stereo frame (callgrind, 2 s of noise after 3 s untimed):"
    for block in "${block_list[@]}"; do
        for i in "${!names[@]}"; do
            (render "$i" "$block" "$work/count$i@$block" 2 1 \
                 valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/count$i@$block.cg") &
            # At most four valgrinds at a time: the machine is shared.
            while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
        done
    done
    wait
    for block in "${block_list[@]}"; do
        for i in "${!names[@]}"; do
            frames=$(field frames "$work/count$i@$block" 2> /dev/null || true)
            total=$(awk '/^totals:/ { print $2 }' "$work/count$i@$block.cg" 2> /dev/null || true)
            if [ -z "$frames" ] || [ -z "$total" ]; then
                printf '  %-18s block %-5s (no count)\n' "${names[$i]}" "$block"
                continue
            fi
            awk -v n="${names[$i]}" -v b="$block" -v t="$total" -v f="$frames" \
                'BEGIN { printf "  %-18s block %-5s %8.0f\n", n, b, t / f }'
        done
    done
fi
