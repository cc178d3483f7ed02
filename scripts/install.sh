#!/usr/bin/env bash
# Fresh machine to a playing plug-in: installs the dependencies, builds the
# plug-in, installs it for the current user (~/.vst3, ~/.lv2, ~/.local/bin)
# and renders a short demo through the installed VST3, so you can hear it at once.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${AUREVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DAUREVO_VST3_INSTALL_DIR="$HOME/.vst3" -DAUREVO_LV2_INSTALL_DIR="$HOME/.lv2"
cmake --build "$build" --parallel "$(nproc)" --target ZQAurevo_VST3 ZQAurevo_LV2 ZQAurevo_Standalone aurevo_render
cmake --install "$build" --prefix "$HOME/.local"

echo
echo "Installed:"
echo "  VST3        $HOME/.vst3/ZQ-Aurevo.vst3"
echo "  LV2         $HOME/.lv2/ZQ-Aurevo.lv2"
echo "  Standalone  $HOME/.local/bin/ZQ-Aurevo"

# The render tool plays a phrase it makes itself (plucked notes, a click, a
# chord) through the installed bundle: HALL and PLATE in PARALLELO.
demo="$build/demo/ZQ-Aurevo-demo.wav"
mkdir -p "$(dirname "$demo")"
"$build/tools/aurevo_render_artefacts/Release/aurevo_render" \
    --plugin "$HOME/.vst3/ZQ-Aurevo.vst3" --out "$demo" \
    --set e1_decay=0.6 --set e2_on=On --set e2_level=-6 --set mix=0.45 --tail 5
echo
echo "Demo: $(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")"
