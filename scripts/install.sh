#!/usr/bin/env bash
# Fresh machine to a playing plug-in: installs the dependencies, builds the
# Debian package and installs it with apt (VST3 in /usr/lib/vst3, LV2 in
# /usr/lib/lv2, the app as zq-aurevo with its desktop entry, the factory
# impulse responses in /usr/share/zq-aurevo/ir, the factory sounds in
# /usr/share/zq-aurevo/suoni), then renders three short demos through the
# installed VST3, the last through a factory sound, so you can hear it at once.
# `sudo apt-get remove zq-aurevo` takes all of it away again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install the package" >&2; exit 1; }
    sudo="sudo"
fi

build=${AUREVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "${AUREVO_JOBS:-$(nproc)}" \
    --target ZQAurevo_VST3 ZQAurevo_LV2 ZQAurevo_Standalone aurevo_install_extras aurevo_render
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
package="$build/zq-aurevo_${version}_amd64.deb"
rm -f "$package"
(cd "$build" && cpack -G DEB)

# apt resolves the package's dependencies; a path with a slash makes it a file.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"

# A copy from an earlier per-user install would make hosts list the plug-in twice.
for old in "$HOME/.vst3/ZQ-Aurevo.vst3" "$HOME/.lv2/ZQ-Aurevo.lv2" "$HOME/.local/bin/ZQ-Aurevo"; do
    if [ -e "$old" ]; then
        echo "Removing the earlier per-user copy $old"
        rm -rf "$old"
    fi
done

vst3=/usr/lib/vst3/ZQ-Aurevo.vst3
echo
echo "Installed (package zq-aurevo $version):"
echo "  VST3        $vst3"
echo "  LV2         /usr/lib/lv2/ZQ-Aurevo.lv2"
echo "  Standalone  /usr/bin/zq-aurevo (and in the desktop's menu)"
echo "  Render      /usr/bin/zq-aurevo-render (man zq-aurevo-render)"
echo "  Factory IR  /usr/share/zq-aurevo/ir"
echo "  Sounds      /usr/share/zq-aurevo/suoni (SUONI > Suoni di fabbrica; LV2 presets)"

# The installed render tool plays a phrase it makes itself (plucked notes, a
# click, a chord) through the installed bundle until its tail has died away:
# HALL and PLATE in PARALLELO, then IMPULSE with the factory concert hall in
# place of HALL. Values are as the plug-in shows them (mix=45 is 45 %).
# Parameters come in as a host sets them, so ATTACK (P1) and REVERSE (P2) are
# set to 0 here, as the editor does when the user picks IMPULSE.
render=/usr/bin/zq-aurevo-render
demos="$build/demo"
mkdir -p "$demos"
written=("$demos/ZQ-Aurevo-demo.wav")
"$render" "${written[0]}" e1_decay=60 e2_on=on e2_level=-6 mix=45
hall="/usr/share/zq-aurevo/ir/Sale/Sala da concerto.wav"
if [ -f "$hall" ]; then
    written+=("$demos/ZQ-Aurevo-demo-impulse.wav")
    "$render" "${written[1]}" --ir "$hall" e1_type=impulse e1_decay=100 e1_p1=0 e1_p2=0 e2_on=on e2_level=-6 mix=45
else
    echo "no factory hall at $hall: the IMPULSE demo is left out" >&2
fi
# The same phrase through a factory sound, by its name as SUONI lists it.
written+=("$demos/ZQ-Aurevo-demo-piastra-per-voce.wav")
"$render" "${written[-1]}" --sound "Piastra per voce"
echo
echo "Demos:"
for f in "${written[@]}"; do
    echo "  $(cd "$(dirname "$f")" && pwd)/$(basename "$f")"
done
