# The Windows build (cmake/mingw-w64.cmake): the build's own programs and the tests run
# under Wine, in a prefix under the build folder; GoogleTest is built from Debian's sources.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh
      ${CMAKE_BINARY_DIR}/wine-prefix)
endif()

set(ZAVELLE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build")
if(ZAVELLE_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Makes the targets GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main.
  add_subdirectory(${ZAVELLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
