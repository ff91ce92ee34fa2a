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

# The browser program in Debian's headless Chromium, driven by playwright-core (installed by
# scripts/test.sh with npm ci into ZAVELLE_WEB_NODE_MODULES from tests/web/package-lock.json).
if(NOT WIN32 AND NOT EMSCRIPTEN AND TARGET zavelle-sim AND TARGET zavelle-server)
  set(ZAVELLE_WEB_NODE_MODULES ${CMAKE_SOURCE_DIR}/build/web-tests/node_modules CACHE PATH
      "node_modules with playwright-core for the browser cases")
  add_test(NAME web_browser_end_to_end
           COMMAND /usr/bin/node ${CMAKE_CURRENT_LIST_DIR}/e2e.js $<TARGET_FILE:zavelle-server>
                   $<TARGET_FILE:zavelle-sim> ${ZAVELLE_WEB_BUILD}/apps/zavelle-web/bundle
                   ${CMAKE_BINARY_DIR}/web-shots)
  set_tests_properties(web_browser_end_to_end PROPERTIES LABELS web TIMEOUT 300
                       ENVIRONMENT NODE_PATH=${ZAVELLE_WEB_NODE_MODULES})
endif()
