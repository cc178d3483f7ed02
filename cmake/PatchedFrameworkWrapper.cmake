# The framework is a system package and stays as it is: a plug-in format's one
# wrapper source is copied into the build tree and patched there
# (cmake/framework-patches/), and that format's target compiles the copy instead
# of the original. A framework whose wrapper text differs from the one a patch
# was made for fails the configure here, loudly.
#
#   aurevo_use_patched_framework_wrapper(PLUGIN_TARGET FORMAT WRAPPER PATCHES WHY)
#     FORMAT   the plug-in format (VST3, LV2): target <PLUGIN_TARGET>_<FORMAT>
#     WRAPPER  the wrapper, relative to juce_audio_plugin_client (VST3/juce_VST3_Wrapper.cpp)
#     PATCHES  the patch files (a list), applied in order
#     WHY      what to check in a framework the patches no longer apply to
#
# A framework header the wrapper includes can be patched too: its copy is written
# beside the wrapper's, and one of the wrapper's patches includes it by its plain
# name in place of the system file (nothing else in that translation unit may
# include the original).
#
#   aurevo_use_patched_framework_header(HEADER PATCHES WHY)
#     HEADER   the header, relative to the framework's modules folder
#              (juce_audio_processors/format_types/juce_VST3Common.h)
#     PATCHES  the patch files (a list), applied in order

set(AUREVO_PATCHED_FRAMEWORK_DIR "${CMAKE_BINARY_DIR}/framework-patched")

# Copies SOURCE (line ends made LF) to COPY with the patches applied, failing the
# configure when one does not apply.
function(aurevo_patch_framework_copy source copy patch_files why)
    find_program(AUREVO_PATCH_EXECUTABLE patch REQUIRED)

    # The framework ships its files with CRLF line ends; the patches are plain text.
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    get_filename_component(name "${copy}" NAME)
    set(work_copy "${AUREVO_PATCHED_FRAMEWORK_DIR}/work/${name}")
    file(WRITE "${work_copy}" "${text}")

    foreach(patch_file IN LISTS patch_files)
        execute_process(
            COMMAND "${AUREVO_PATCH_EXECUTABLE}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- --input "${patch_file}" "${work_copy}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to ${source}: the framework "
                                "changed. ${why} Refresh the patch, or drop it.\n${patch_output}")
        endif()
    endforeach()
    # Unchanged text keeps its time stamp, so a re-configure rebuilds nothing.
    file(COPY_FILE "${work_copy}" "${copy}" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${patch_files} "${source}")
endfunction()

function(aurevo_use_patched_framework_header header patch_files why)
    get_filename_component(header_name "${header}" NAME)
    aurevo_patch_framework_copy("${JUCE_MODULES_DIR}/${header}"
        "${AUREVO_PATCHED_FRAMEWORK_DIR}/${header_name}" "${patch_files}" "${why}")
endfunction()

function(aurevo_use_patched_framework_wrapper plugin_target format wrapper patch_files why)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(entry_source "${client_dir}/juce_audio_plugin_client_${format}.cpp")
    set(wrapper_source "${client_dir}/${wrapper}")
    get_filename_component(wrapper_name "${wrapper}" NAME)
    get_filename_component(wrapper_folder "${wrapper_source}" DIRECTORY)
    set(patched_source "${AUREVO_PATCHED_FRAMEWORK_DIR}/${wrapper_name}")

    # The entry file does nothing but include the wrapper: the copy replaces both.
    file(READ "${entry_source}" entry_text)
    if(NOT entry_text MATCHES "\n#include \"${wrapper}\"[\r\n]*$")
        message(FATAL_ERROR "${entry_source} is no longer a plain include of ${wrapper}: "
                            "check whether ${patch_files} are still needed")
    endif()

    aurevo_patch_framework_copy("${wrapper_source}" "${patched_source}" "${patch_files}" "${why}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${entry_source}")

    # The wrapper's sources reach the format's target through the framework's
    # interface library for that format.
    set(wrapper_library juce_audio_plugin_client_${format})
    get_target_property(wrapper_library_sources ${wrapper_library} INTERFACE_SOURCES)
    list(FIND wrapper_library_sources "${entry_source}" entry_index)
    if(entry_index EQUAL -1)
        message(FATAL_ERROR "${wrapper_library} does not list ${entry_source} "
                            "(it lists: ${wrapper_library_sources})")
    endif()
    list(REMOVE_AT wrapper_library_sources ${entry_index})
    set_property(TARGET ${wrapper_library} PROPERTY INTERFACE_SOURCES ${wrapper_library_sources})

    target_sources(${plugin_target}_${format} PRIVATE "${patched_source}")
    # Its own relative includes ("../utility/...") start from the original's folder.
    set_source_files_properties("${patched_source}" TARGET_DIRECTORY ${plugin_target}_${format}
                                PROPERTIES INCLUDE_DIRECTORIES "${wrapper_folder}")
endfunction()
