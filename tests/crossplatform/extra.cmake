# The Windows simulator under Wine against the Linux one (ZAVELLE_LINUX_BUILD, built first):
# the same traces, event logs, frames, settings files and effect audio.
if(WIN32 AND TARGET zavelle-sim AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(ZAVELLE_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build/release CACHE PATH
      "The Linux build whose simulator the Windows one is compared with")
  set(transport)
  if(TARGET zavelle_win32)
    set(transport --with-transport)
  endif()
  add_test(NAME crossplatform_same_game
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/same_everywhere.py
                   ${ZAVELLE_LINUX_BUILD} $<TARGET_FILE:zavelle-sim> ${transport}
                   -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(crossplatform_same_game PROPERTIES LABELS crossplatform TIMEOUT 900
                       SKIP_RETURN_CODE 77)
endif()
