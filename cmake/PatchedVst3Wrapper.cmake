# Debian's JUCE 7.0.5 VST3 wrapper copies each host block into scratch buffers
# sized for the block the host announced in setupProcessing, so a host that then
# sends a longer block (some do when bouncing or rendering offline) makes it write
# past them and corrupt the heap before our processor runs. Its buffer mapping
# (juce_VST3Common.h) also copies a channel mapping, std::vector and all, on every
# process() call: an allocation and a free on the audio thread each time, and in
# each slice of a long block. The same header's parameter cache, which the
# wrapper asks in every process() call for the changes to pass to the host,
# tests every parameter's flag to find none: a mark raised with each change lets
# a call with nothing to report skip that. The VST3 target compiles a patched
# copy of the wrapper (cmake/PatchedFrameworkWrapper.cmake) that includes a
# patched copy of that header; drop the patches with a framework version that
# bounds the copy, maps the channels without allocating and finds no change
# cheaply.

include("${CMAKE_CURRENT_LIST_DIR}/PatchedFrameworkWrapper.cmake")

set(AUREVO_VST3_WRAPPER_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/framework-patches/juce-7.0.5-vst3-oversized-blocks.patch"
    "${CMAKE_CURRENT_LIST_DIR}/framework-patches/juce-7.0.5-vst3-patched-common-header.patch")
set(AUREVO_VST3_COMMON_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/framework-patches/juce-7.0.5-vst3common-mapping-by-reference.patch"
    "${CMAKE_CURRENT_LIST_DIR}/framework-patches/juce-7.0.5-vst3common-changed-parameters-mark.patch")

function(aurevo_use_patched_vst3_wrapper plugin_target)
    aurevo_use_patched_framework_header("juce_audio_processors/format_types/juce_VST3Common.h"
        "${AUREVO_VST3_COMMON_PATCHES}"
        "Check whether its VST3 buffer mapping still copies a channel mapping in every process() call, and whether its parameter cache still tests every flag to find no change.")
    aurevo_use_patched_framework_wrapper(${plugin_target} VST3 "VST3/juce_VST3_Wrapper.cpp"
        "${AUREVO_VST3_WRAPPER_PATCHES}"
        "Check whether its VST3 wrapper still copies host blocks longer than the announced maximum into its scratch buffers, and still includes juce_VST3Common.h by its module path.")
endfunction()
