# Debian's JUCE 7.0.5 VST3 wrapper copies each host block into scratch buffers
# sized for the block the host announced in setupProcessing, so a host that then
# sends a longer block (some do when bouncing or rendering offline) makes it write
# past them and corrupt the heap before our processor runs. The VST3 target
# compiles a patched copy of the wrapper (cmake/PatchedFrameworkWrapper.cmake);
# drop the patch with a framework version that bounds the copy itself.

include("${CMAKE_CURRENT_LIST_DIR}/PatchedFrameworkWrapper.cmake")

set(AUREVO_VST3_WRAPPER_PATCH
    "${CMAKE_CURRENT_LIST_DIR}/framework-patches/juce-7.0.5-vst3-oversized-blocks.patch")

function(aurevo_use_patched_vst3_wrapper plugin_target)
    aurevo_use_patched_framework_wrapper(${plugin_target} VST3 "VST3/juce_VST3_Wrapper.cpp"
        "${AUREVO_VST3_WRAPPER_PATCH}"
        "Check whether its VST3 wrapper still copies host blocks longer than the announced maximum into its scratch buffers.")
endfunction()
