# The Debian package: cpack -G DEB in the build folder makes
# zq-aurevo_<version>_amd64.deb from the install rules (cmake/Install.cmake)
# under /usr. Its dependencies are what dpkg-shlibdeps finds the binaries
# really link, so they follow the build, plus the libraries the framework
# opens at run time, which dpkg-shlibdeps cannot see: X11 and its extension
# library (no window opens without them), and as recommendations the optional
# X extensions it uses when present and JACK (ALSA works without it).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${AUREVO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "ZQ")
set(CPACK_PACKAGE_CONTACT "ZQ <plugins@zq-audio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dual-engine stereo reverb plug-in (VST3, LV2, standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "ZQ-Aurevo holds two reverb engines, each an algorithmic room, hall,\n\
chamber, plate or cloud, or a convolution with an impulse response, in\n\
series, in parallel or split left and right. The package installs the\n\
VST3 and LV2 plug-ins, the standalone app and a factory library of\n\
impulse responses computed from acoustic models.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zq-audio.invalid")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
