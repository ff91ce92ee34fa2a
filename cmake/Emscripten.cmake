# The WebAssembly build (the emscripten preset, Debian's emscripten toolchain file): the
# portable core, the simulator for node and the browser program (apps/zavelle-web). No
# emscripten ports: the header-only libraries come from the build machine's own folders.
# The build's own programs (the resource embedder) and the simulator run under node with
# the real file system.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch CACHE STRING
    "node for the WebAssembly programs" FORCE)
add_link_options(-sALLOW_MEMORY_GROWTH=1)
# Programs for node: the real file system, an exit status, standard streams flushed.
# The browser program sets its own (apps/zavelle-web).
set(ZAVELLE_NODE_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node)
add_link_options(${ZAVELLE_NODE_LINK_OPTIONS})
include(${CMAKE_CURRENT_LIST_DIR}/HostHeaders.cmake)
# CLI11 and the JSON parser report errors by exceptions: the simulator's rooms and programs
# are built with them (zavelle_exceptions), the core without (a call the browser program
# suspends, Asyncify, cannot unwind through exception handlers).
function(zavelle_with_exceptions)
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_compile_options(${target} PUBLIC -fexceptions)
      target_link_options(${target} PUBLIC -fexceptions)
    endif()
  endforeach()
endfunction()
