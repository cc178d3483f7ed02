# The factory sounds as LV2 presets. The framework's helper (juce_lv2_helper)
# writes manifest.ttl and dsp.ttl after every link of the LV2 module, from the
# module itself; it knows only the plug-in's single program. Right after it, the
# bundle gets presets.ttl (tools/soundgen writes it with the sound files) and
# the manifest the lines that list each preset, as LV2 hosts find presets
# through the manifest. A change of the presets relinks the module, so the two
# steps always run in that order on a fresh manifest.
function(aurevo_add_lv2_presets lv2_target)
    if(NOT TARGET ${lv2_target})
        return()
    endif()
    add_dependencies(${lv2_target} aurevo_factory_sounds)
    set_property(TARGET ${lv2_target} APPEND PROPERTY LINK_DEPENDS "${AUREVO_FACTORY_PRESETS_DIR}/presets.ttl")
    add_custom_command(TARGET ${lv2_target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DBUNDLE=${AUREVO_LV2_BUNDLE} -DPRESETS=${AUREVO_FACTORY_PRESETS_DIR}
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AddLv2Presets.cmake"
        VERBATIM)
endfunction()
