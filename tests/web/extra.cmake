# The WebAssembly build (the emscripten preset, ZAVELLE_WEB_BUILD, built first) against this
# Linux build: the simulator under node plays the same games, and the browser program is
# played in headless Chromium against a test score server.
if(NOT WIN32 AND NOT EMSCRIPTEN AND TARGET zavelle-sim)
  set(ZAVELLE_WEB_BUILD ${CMAKE_SOURCE_DIR}/build/emscripten CACHE PATH
      "The WebAssembly build whose simulator and browser program are tested")
  add_test(NAME web_same_game
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/crossplatform/same_everywhere.py
                   ${CMAKE_BINARY_DIR} ${ZAVELLE_WEB_BUILD}/apps/zavelle-sim/zavelle-sim.js
                   --other WebAssembly -- /usr/bin/node --no-experimental-fetch)
  set_tests_properties(web_same_game PROPERTIES LABELS web TIMEOUT 900)
endif()
