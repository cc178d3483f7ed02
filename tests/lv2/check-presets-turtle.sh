#!/usr/bin/env bash
# The bundle's presets as a validator reads them: sord_validate (Debian's
# sordi) over the LV2 vocabularies, the manifest and presets.ttl. Nothing it
# reports may concern the presets: the manifest's preset entries, presets.ttl
# or the state property they hold. (The framework's own manifest and dsp.ttl
# have findings of their own, about its program property; they are left to it.)
#   check-presets-turtle.sh BUNDLE.lv2
set -euo pipefail
bundle=$1

command -v sord_validate > /dev/null || { echo "sord_validate is not installed (Debian's sordi): skipped"; exit 77; }
specs=()
for name in schemas atom core presets state ui urid options buf-size parameters patch port-groups port-props \
            resize-port time units midi; do
    [ -d "/usr/lib/lv2/$name.lv2" ] || { echo "no LV2 vocabulary bundle $name.lv2 in /usr/lib/lv2: skipped"; exit 77; }
    specs+=(/usr/lib/lv2/$name.lv2/*.ttl)
done
[ -f "$bundle/presets.ttl" ] || { echo "FAIL: no presets.ttl in $bundle"; exit 1; }

report=$(sord_validate "${specs[@]}" "$bundle/manifest.ttl" "$bundle/presets.ttl" 2>&1 || true)
# Each finding starts with "error:" and names its subject and property below.
ours=$(awk -v RS='\nerror:' '/:suoni\/|StateString|presets\.ttl/ { print "error:" $0 }' <<< "$report")
if [ -n "$ours" ]; then
    echo "FAIL: sord_validate about the presets:"
    echo "$ours"
    exit 1
fi
echo "presets of $bundle: no finding ($(tail -1 <<< "$report"))"
