# The recording tests hear the music through the FluidSynth backend.
if(TARGET audio_tests AND TARGET zavelle_fluidsynth)
  target_link_libraries(audio_tests PRIVATE zavelle_fluidsynth)
  target_compile_definitions(audio_tests PRIVATE ZAVELLE_AUDIO_WITH_FLUIDSYNTH=1)
endif()
# zavelle-assets wave and midi, run as a user runs them.
if(TARGET zavelle-assets AND EXISTS /usr/bin/python3)
  add_test(NAME audio_assets_commands
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/assets_audio_test.py ${ZAVELLE_ASSETS_PROGRAM})
  set_tests_properties(audio_assets_commands PROPERTIES LABELS audio)
endif()
