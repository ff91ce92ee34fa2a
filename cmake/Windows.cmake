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

# The header-only libraries of the build machine (CLI11, nlohmann-json, stb) serve the
# Windows build too. Only their own folders go on the include path, never the machine's
# /usr/include (its C library headers are Linux's), and small package files stand in for
# theirs, with their version files.
set(ZAVELLE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ZAVELLE_HOST_HEADERS})
foreach(folder CLI nlohmann stb)
  if(EXISTS /usr/include/${folder} AND NOT EXISTS ${ZAVELLE_HOST_HEADERS}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${ZAVELLE_HOST_HEADERS}/${folder} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${ZAVELLE_HOST_HEADERS})
function(zavelle_host_header_package name target)
  set(dir ${CMAKE_BINARY_DIR}/host-packages/${name})
  file(WRITE ${dir}/${name}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES\n"
       "                        INTERFACE_INCLUDE_DIRECTORIES ${ZAVELLE_HOST_HEADERS})\n"
       "endif()\n")
  file(WRITE ${dir}/${name}ConfigVersion.cmake
       "include(/usr/share/cmake/${name}/${name}ConfigVersion.cmake)\n")
  set(${name}_DIR ${dir} CACHE PATH "Package file for the Windows build" FORCE)
endfunction()
zavelle_host_header_package(CLI11 CLI11::CLI11)
zavelle_host_header_package(nlohmann_json nlohmann_json::nlohmann_json)
