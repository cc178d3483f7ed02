# Host tests of the address-sanitizer build, which builds the VST3 module but
# none of the framework hosting the other host tests need.
include("${CMAKE_CURRENT_LIST_DIR}/BlockTests.cmake")
