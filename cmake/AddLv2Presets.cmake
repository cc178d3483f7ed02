# cmake -DBUNDLE=<bundle.lv2> -DPRESETS=<folder> -P AddLv2Presets.cmake
# Copies PRESETS/presets.ttl into the bundle and appends PRESETS/manifest-presets.ttl
# to its manifest, replacing what an earlier run appended.
set(marker "\n# The factory sounds (tools/soundgen).")
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "${marker}" at)
if(at GREATER_EQUAL 0)
    string(SUBSTRING "${manifest}" 0 ${at} manifest)
endif()
file(READ "${PRESETS}/manifest-presets.ttl" listed)
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}${listed}")
file(COPY_FILE "${PRESETS}/presets.ttl" "${BUNDLE}/presets.ttl")
