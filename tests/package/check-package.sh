#!/usr/bin/env bash
# Builds the Debian package from the build folder's install rules, extracts it
# into a scratch folder and checks it as a user's machine would see it: its
# control fields, its file list (everything expected, nothing else, no path of
# the build machine), then the host tests against the extracted VST3 bundle
# with the extracted library as the factory folder the XDG way, and the
# extracted app under X when there is a display.
#   check-package.sh BUILD_DIR VERSION HOST_TESTS STANDALONE_CHECK
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2
host_tests=$3
standalone_check=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The package goes to the scratch folder, so a package in the build folder
# (scripts/install.sh's) is neither used nor replaced.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/zq-aurevo_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$scratch/out"; fail "no $(basename "$deb")"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zq-aurevo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# What dpkg-shlibdeps found: the C library and the sound and font libraries
# the binaries link, each with a version from the symbols they use; and X11,
# which the framework opens at run time.
for lib in libc6 libstdc++6 libasound2 libfreetype6; do
    [[ ", $depends" == *", $lib (>= "* ]] || fail "Depends lacks $lib: $depends"
done
for lib in libx11-6 libxext6; do
    [[ ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./|/|' | LC_ALL=C sort) > "$scratch/files"

expected=(
    /usr/bin/zq-aurevo
    /usr/bin/zq-aurevo-render
    /usr/lib/vst3/ZQ-Aurevo.vst3/Contents/x86_64-linux/ZQ-Aurevo.so
    /usr/lib/lv2/ZQ-Aurevo.lv2/manifest.ttl
    /usr/lib/lv2/ZQ-Aurevo.lv2/dsp.ttl
    /usr/lib/lv2/ZQ-Aurevo.lv2/libZQ-Aurevo.so
    /usr/lib/lv2/ZQ-Aurevo.lv2/presets.ttl
    /usr/share/applications/zq-aurevo.desktop
    /usr/share/doc/zq-aurevo/copyright
    /usr/share/doc/zq-aurevo/changelog.gz
    /usr/share/man/man1/zq-aurevo.1.gz
    /usr/share/man/man1/zq-aurevo-render.1.gz
)
for size in 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/zq-aurevo.png")
done
expected+=("/usr/share/zq-aurevo/ir/Sale/Sala da concerto.wav")
# One factory sound per machine that has them (resources/sounds/factory-sounds.md).
expected+=("/usr/share/zq-aurevo/suoni/ROOM/Stanza per batteria.zqsuono")
expected+=("/usr/share/zq-aurevo/suoni/HALL/Sala per archi.zqsuono")
expected+=("/usr/share/zq-aurevo/suoni/CHAMBER/Camera scura per chitarre.zqsuono")
expected+=("/usr/share/zq-aurevo/suoni/PLATE/Piastra per voce.zqsuono")
expected+=("/usr/share/zq-aurevo/suoni/CLOUD/Nuvola ambientale.zqsuono")
expected+=("/usr/share/zq-aurevo/suoni/IMPULSE/Concerto in sala.zqsuono")
for path in "${expected[@]}"; do
    grep -qxF "$path" "$scratch/files" || fail "missing $path"
done

# Every file belongs to one of the package's own places.
allowed='^/usr/bin/zq-aurevo(-render)?$'
allowed+='|^/usr/lib/vst3/ZQ-Aurevo\.vst3/'
allowed+='|^/usr/lib/lv2/ZQ-Aurevo\.lv2/[^/]+$'
allowed+='|^/usr/share/applications/zq-aurevo\.desktop$'
allowed+='|^/usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/zq-aurevo\.png$'
allowed+='|^/usr/share/doc/zq-aurevo/(copyright|changelog\.gz)$'
allowed+='|^/usr/share/man/man1/zq-aurevo(-render)?\.1\.gz$'
allowed+='|^/usr/share/zq-aurevo/ir/.+\.wav$'
allowed+='|^/usr/share/zq-aurevo/suoni/[A-Z]+/[^/]+\.zqsuono$'
stray=$(grep -Ev "$allowed" "$scratch/files" || true)
[ -z "$stray" ] || fail "files outside the package's places:
$stray"
count=$(grep -c '^/usr/share/zq-aurevo/ir/.*\.wav$' "$scratch/files" || true)
[ "$count" -ge 10 ] || fail "only $count factory responses"
sounds=$(grep -c '^/usr/share/zq-aurevo/suoni/.*\.zqsuono$' "$scratch/files" || true)
[ "$sounds" -ge 24 ] || fail "only $sounds factory sounds"
# The factory sounds are the package's, not the user's to change.
writable=$(find "$root/usr/share/zq-aurevo/suoni" -type f -perm /022 | head -1)
[ -z "$writable" ] || fail "a factory sound others may write: $writable"

# No path of the machine that built it, in names or in any text file.
grep -E '^/(home|root|tmp)/' "$scratch/files" && fail "files under a home or scratch folder"
if grep -rIl -e "$build" -e "/home/" -e "/root/" "$root" > "$scratch/leaks"; then
    fail "build-machine paths in: $(cat "$scratch/leaks")"
fi
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$root/usr/share/applications/zq-aurevo.desktop" || fail "desktop entry"
fi

# The extracted plug-in with the extracted library, found the way a user's
# session finds it (XDG_DATA_DIRS), in a home of its own.
export HOME="$scratch/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME
export XDG_DATA_DIRS="$root/usr/share"
export AUREVO_VST3="$root/usr/lib/vst3/ZQ-Aurevo.vst3"
export AUREVO_FACTORY_LIBRARY="$root/usr/share/zq-aurevo/ir"
"$host_tests" --gtest_brief=1

# The extracted render tool finds the extracted bundle beside it on its own.
render="$root/usr/bin/zq-aurevo-render"
"$render" --help > "$scratch/render-help" || fail "zq-aurevo-render --help"
grep -q -- '--max-tail' "$scratch/render-help" || fail "zq-aurevo-render --help lacks --max-tail"
"$render" "$scratch/render.wav" e1_type=cloud mix=50 --max-tail 2 > "$scratch/render.log" 2>&1 \
    || { cat "$scratch/render.log"; fail "zq-aurevo-render"; }
grep -qF "from $root/usr/lib/vst3/ZQ-Aurevo.vst3" "$scratch/render.log" \
    || { cat "$scratch/render.log"; fail "zq-aurevo-render did not use the extracted bundle"; }
[ -s "$scratch/render.wav" ] || fail "zq-aurevo-render wrote nothing"
# ... and a factory sound by its name, from the extracted library (XDG_DATA_DIRS).
"$render" "$scratch/factory.wav" --sound "sala per ARCHI" --max-tail 2 > "$scratch/factory.log" 2>&1 \
    || { cat "$scratch/factory.log"; fail "zq-aurevo-render --sound"; }
grep -qF "sound $root/usr/share/zq-aurevo/suoni/HALL/Sala per archi.zqsuono" "$scratch/factory.log" \
    || { cat "$scratch/factory.log"; fail "zq-aurevo-render did not find the extracted factory sound"; }
zcat "$root/usr/share/man/man1/zq-aurevo-render.1.gz" | grep -q '^\.TH ZQ-AUREVO-RENDER 1' || fail "render manual page"

rc=0
bash "$standalone_check" "$root/usr/bin/zq-aurevo" "$scratch/standalone.png" || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || fail "the extracted app under X"
echo "package $(basename "$deb") checked"
