# A bare VST3 host that sends blocks longer than the ones it announced. It needs
# only the built VST3 module and the interface sources bundled with the framework,
# so the address-sanitizer build, which builds the module too, runs it as well
# (tests/host/SanitizerBuild.cmake) and sees every byte the wrapper touches.
include_guard(GLOBAL)

set(AUREVO_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The host side of the bare interfaces, shared with the factory check.
add_library(aurevo_bare_vst3_host STATIC
    "${CMAKE_CURRENT_LIST_DIR}/BareVst3Host.cpp"
    "${AUREVO_VST3_SDK_DIR}/pluginterfaces/base/funknown.cpp"
    "${AUREVO_VST3_SDK_DIR}/pluginterfaces/base/coreiids.cpp"
    "${AUREVO_VST3_SDK_DIR}/public.sdk/source/vst/vstinitiids.cpp")
target_include_directories(aurevo_bare_vst3_host PUBLIC "${AUREVO_VST3_SDK_DIR}" "${CMAKE_CURRENT_LIST_DIR}")
target_compile_definitions(aurevo_bare_vst3_host PUBLIC AUREVO_BUILT_VST3="${AUREVO_VST3_BUNDLE}")
target_link_libraries(aurevo_bare_vst3_host PUBLIC ${CMAKE_DL_LIBS})

# A sanitized module needs the sanitizer's run-time in the process before it is
# opened, so the host programs are built with the same sanitizers.
if(TARGET aurevo_sanitizers)
    target_link_libraries(aurevo_bare_vst3_host PUBLIC aurevo_sanitizers)
elseif(AUREVO_SANITIZE)
    target_compile_options(aurevo_bare_vst3_host PUBLIC -fsanitize=${AUREVO_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(aurevo_bare_vst3_host PUBLIC -fsanitize=${AUREVO_SANITIZE})
endif()
if(TARGET aurevo_sanitizer_defaults)
    target_link_libraries(aurevo_bare_vst3_host PUBLIC aurevo_sanitizer_defaults)
endif()

add_executable(aurevo_block_tests "${CMAKE_CURRENT_LIST_DIR}/OversizedBlockTests.cpp")
target_link_libraries(aurevo_block_tests PRIVATE aurevo_bare_vst3_host GTest::gtest_main)

add_dependencies(aurevo_block_tests ZQAurevo_VST3)
gtest_discover_tests(aurevo_block_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS host)

# Module load and unload cycles with a response loaded in each: resident memory
# in the Release build, the leak checker in the address-sanitizer build.
add_executable(aurevo_module_cycle_tests "${CMAKE_CURRENT_LIST_DIR}/ModuleCycleTests.cpp")
target_include_directories(aurevo_module_cycle_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../support")
target_link_libraries(aurevo_module_cycle_tests PRIVATE aurevo_bare_vst3_host GTest::gtest_main)
add_dependencies(aurevo_module_cycle_tests ZQAurevo_VST3)
gtest_discover_tests(aurevo_module_cycle_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS host)
