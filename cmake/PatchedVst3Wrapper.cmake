# Debian's JUCE 7.0.5 VST3 wrapper copies each host block into scratch buffers
# sized for the block the host announced in setupProcessing, so a host that then
# sends a longer block (some do when bouncing or rendering offline) makes it write
# past them and corrupt the heap before our processor runs. The framework is a
# system package and stays as it is: the one wrapper source is copied into the
# build tree and patched there (cmake/framework-patches/), and the VST3 target
# compiles the copy instead of the original. A framework whose wrapper text
# differs from the one the patch was made for fails the configure here, loudly;
# drop the patch with a framework version that bounds the copy itself.

set(AUREVO_VST3_WRAPPER_PATCH
    "${CMAKE_CURRENT_LIST_DIR}/framework-patches/juce-7.0.5-vst3-oversized-blocks.patch")

function(aurevo_use_patched_vst3_wrapper plugin_target)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(entry_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    set(wrapper_source "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(patched_dir "${CMAKE_BINARY_DIR}/framework-patched")
    set(patched_source "${patched_dir}/juce_VST3_Wrapper.cpp")

    # The entry file does nothing but include the wrapper: the copy replaces both.
    file(READ "${entry_source}" entry_text)
    if(NOT entry_text MATCHES "\n#include \"VST3/juce_VST3_Wrapper.cpp\"[\r\n]*$")
        message(FATAL_ERROR "${entry_source} is no longer a plain include of the VST3 wrapper: "
                            "check whether ${AUREVO_VST3_WRAPPER_PATCH} is still needed")
    endif()

    find_program(AUREVO_PATCH_EXECUTABLE patch REQUIRED)

    # The framework ships the file with CRLF line ends; the patch is plain text.
    file(READ "${wrapper_source}" wrapper_text)
    string(REPLACE "\r\n" "\n" wrapper_text "${wrapper_text}")
    set(work_copy "${patched_dir}/work/juce_VST3_Wrapper.cpp")
    file(WRITE "${work_copy}" "${wrapper_text}")

    execute_process(
        COMMAND "${AUREVO_PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                --reject-file=- --input "${AUREVO_VST3_WRAPPER_PATCH}" "${work_copy}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${AUREVO_VST3_WRAPPER_PATCH} does not apply to ${wrapper_source}: "
                            "the framework changed. Check whether its VST3 wrapper still copies "
                            "host blocks longer than the announced maximum into its scratch "
                            "buffers; refresh the patch, or drop it.\n${patch_output}")
    endif()
    # Unchanged text keeps its time stamp, so a re-configure rebuilds nothing.
    file(COPY_FILE "${work_copy}" "${patched_source}" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${AUREVO_VST3_WRAPPER_PATCH}" "${wrapper_source}" "${entry_source}")

    # The wrapper's sources reach the VST3 target through the framework's interface
    # library for that format.
    set(wrapper_library juce_audio_plugin_client_VST3)
    get_target_property(wrapper_library_sources ${wrapper_library} INTERFACE_SOURCES)
    list(FIND wrapper_library_sources "${entry_source}" entry_index)
    if(entry_index EQUAL -1)
        message(FATAL_ERROR "${wrapper_library} does not list ${entry_source} "
                            "(it lists: ${wrapper_library_sources})")
    endif()
    list(REMOVE_AT wrapper_library_sources ${entry_index})
    set_property(TARGET ${wrapper_library} PROPERTY INTERFACE_SOURCES ${wrapper_library_sources})

    target_sources(${plugin_target}_VST3 PRIVATE "${patched_source}")
    # Its own includes ("../utility/...") are relative to the original's folder.
    set_source_files_properties("${patched_source}" TARGET_DIRECTORY ${plugin_target}_VST3
                                PROPERTIES INCLUDE_DIRECTORIES "${client_dir}/VST3")
endfunction()
