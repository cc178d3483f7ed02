# Installation under the prefix, so one set of rules gives both layouts:
#   cmake --install build --prefix /usr       the Debian package's (cmake/Packaging.cmake)
#   cmake --install build --prefix ~/.local   a per-user one
# Nothing here reads $HOME: the prefix alone decides where things go.
include(GNUInstallDirs)

# An install (and cpack, through it) takes what is built and builds nothing: the
# default would first build every test and benchmark. Build the plug-ins and
# aurevo_install_extras first (scripts/install.sh does).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# Hosts scan <prefix>/lib/vst3 and <prefix>/lib/lv2 by those exact names, not
# the multiarch library folder GNUInstallDirs chooses for /usr. An absolute
# path (~/.vst3, ~/.lv2: what hosts scan per user) may be given instead.
set(AUREVO_INSTALL_VST3DIR "lib/vst3" CACHE STRING "VST3 bundle folder, under the prefix unless absolute")
set(AUREVO_INSTALL_LV2DIR "lib/lv2" CACHE STRING "LV2 bundle folder, under the prefix unless absolute")

# Lower case, no blanks: the name the package, the app and its data go by.
set(AUREVO_PACKAGE_NAME "zq-aurevo")
set(AUREVO_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/${AUREVO_PACKAGE_NAME}")
set(AUREVO_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/${AUREVO_PACKAGE_NAME}")

install(DIRECTORY "${AUREVO_VST3_BUNDLE}"
        DESTINATION "${AUREVO_INSTALL_VST3DIR}" USE_SOURCE_PERMISSIONS)

if(AUREVO_PLUGIN_FORMATS_ONLY_SHARED)
    return()
endif()

install(DIRECTORY "${AUREVO_LV2_BUNDLE}"
        DESTINATION "${AUREVO_INSTALL_LV2DIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:ZQAurevo_Standalone>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME "${AUREVO_PACKAGE_NAME}")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/zq-aurevo.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# The render tool finds the VST3 bundle from its own place (bin/../lib/vst3),
# so it goes beside the app; it is built by default with the tools.
if(TARGET aurevo_render)
    install(PROGRAMS "$<TARGET_FILE:aurevo_render>"
            DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME "${AUREVO_PACKAGE_NAME}-render")
endif()

# The bundles and the app are installed as files, not as targets, so an
# install with stripping (cpack's, or cmake --install --strip) strips them here.
# Debian wants shared objects stripped of what nothing links against.
function(aurevo_strip_installed destination file)
    if(IS_ABSOLUTE "${destination}")
        set(path "\$ENV{DESTDIR}${destination}/${file}")
    else()
        set(path "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${file}")
    endif()
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note \"${path}\" RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR \"cannot strip ${path}\")
            endif()
        endif()")
endfunction()
aurevo_strip_installed("${AUREVO_INSTALL_VST3DIR}" "ZQ-Aurevo.vst3/Contents/x86_64-linux/ZQ-Aurevo.so")
aurevo_strip_installed("${AUREVO_INSTALL_LV2DIR}" "ZQ-Aurevo.lv2/libZQ-Aurevo.so")
aurevo_strip_installed("${CMAKE_INSTALL_BINDIR}" "${AUREVO_PACKAGE_NAME}")
if(TARGET aurevo_render)
    aurevo_strip_installed("${CMAKE_INSTALL_BINDIR}" "${AUREVO_PACKAGE_NAME}-render")
endif()

# Everything installed that the build makes besides the plug-in targets; the
# default build makes it, so an install never finds it missing.
add_custom_target(aurevo_install_extras ALL)
if(TARGET aurevo_render)
    add_dependencies(aurevo_install_extras aurevo_render)
endif()

# The app's icon, drawn from the logo artwork at build time in the sizes
# desktops ask for most.
if(TARGET aurevo_draw_logo)
    foreach(size 48 64 128 256)
        set(icon "${CMAKE_BINARY_DIR}/icons/${size}x${size}/${AUREVO_PACKAGE_NAME}.png")
        add_custom_command(OUTPUT "${icon}"
                           COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
                           COMMAND aurevo_draw_logo --icon ${size} "${icon}"
                           DEPENDS aurevo_draw_logo
                           VERBATIM)
        list(APPEND AUREVO_ICONS "${icon}")
        install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
    endforeach()
    add_custom_target(aurevo_icons DEPENDS ${AUREVO_ICONS})
    add_dependencies(aurevo_install_extras aurevo_icons)
endif()

# The licence in Debian's machine-readable form, and the changelog Debian's
# tools expect beside it (compressed without a time stamp, so it builds the same).
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/changelog.in"
               "${CMAKE_BINARY_DIR}/doc/changelog" @ONLY)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/doc/changelog.gz"
                   COMMAND gzip -9 -n -f -k "${CMAKE_BINARY_DIR}/doc/changelog"
                   DEPENDS "${CMAKE_BINARY_DIR}/doc/changelog"
                   VERBATIM)
# The manual pages of the app and of the render tool, compressed the same way.
set(AUREVO_MAN_PAGES zq-aurevo.1)
if(TARGET aurevo_render)
    list(APPEND AUREVO_MAN_PAGES zq-aurevo-render.1)
endif()
set(AUREVO_MAN_PAGES_GZ "")
foreach(page ${AUREVO_MAN_PAGES})
    add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/doc/${page}.gz"
                       COMMAND gzip -9 -n -c "${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/${page}"
                               > "${CMAKE_BINARY_DIR}/doc/${page}.gz"
                       DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/${page}")
    install(FILES "${CMAKE_BINARY_DIR}/doc/${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    list(APPEND AUREVO_MAN_PAGES_GZ "${CMAKE_BINARY_DIR}/doc/${page}.gz")
endforeach()
add_custom_target(aurevo_changelog DEPENDS "${CMAKE_BINARY_DIR}/doc/changelog.gz" ${AUREVO_MAN_PAGES_GZ})
add_dependencies(aurevo_install_extras aurevo_changelog)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/copyright" "${CMAKE_BINARY_DIR}/doc/changelog.gz"
        DESTINATION "${AUREVO_INSTALL_DOCDIR}")

# The factory impulse responses, generated at build time (tools/irgen), go to
# the folder the plug-in looks in first after the user's own (source/ir/IrFiles.cpp).
if(TARGET aurevo_factory_ir)
    add_dependencies(aurevo_install_extras aurevo_factory_ir)
    install(DIRECTORY "${CMAKE_BINARY_DIR}/factory-ir/" DESTINATION "${AUREVO_INSTALL_DATADIR}/ir")
endif()

# The factory sounds, written at build time from their table (tools/soundgen),
# go to the folder the SUONI menu lists them from (source/sounds/FactorySounds.cpp),
# read-only as every packaged file is; the LV2 bundle above carries them as presets.
if(TARGET aurevo_factory_sounds)
    add_dependencies(aurevo_install_extras aurevo_factory_sounds)
    install(DIRECTORY "${AUREVO_FACTORY_SOUNDS_DIR}/" DESTINATION "${AUREVO_INSTALL_DATADIR}/suoni")
endif()
