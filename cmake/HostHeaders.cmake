# The header-only libraries of the build machine (CLI11, nlohmann-json, stb) serve the
# cross builds too (Windows, WebAssembly). Only their own folders go on the include path,
# never the machine's /usr/include (its C library headers are Linux's), and small package
# files stand in for theirs, with their version files.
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
  set(${name}_DIR ${dir} CACHE PATH "Package file for the cross build" FORCE)
endfunction()
zavelle_host_header_package(CLI11 CLI11::CLI11)
zavelle_host_header_package(nlohmann_json nlohmann_json::nlohmann_json)
