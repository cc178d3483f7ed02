#!/usr/bin/env bash
# Fresh machine to a playing plug-in: installs the dependencies, builds the
# plug-in, installs it for the current user (~/.vst3, ~/.lv2, ~/.local/bin).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${AUREVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)" --target ZQAurevo_VST3 ZQAurevo_LV2 ZQAurevo_Standalone
cmake --install "$build" --prefix "$HOME/.local"

echo
echo "Installed:"
echo "  VST3        $HOME/.vst3/ZQ-Aurevo.vst3"
echo "  LV2         $HOME/.lv2/ZQ-Aurevo.lv2"
echo "  Standalone  $HOME/.local/bin/ZQ-Aurevo"
