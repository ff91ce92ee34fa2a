# The recording tests hear the music through FluidSynth, part of the Linux services.
if(TARGET audio_tests AND TARGET zavelle_posix)
  target_link_libraries(audio_tests PRIVATE zavelle_posix)
  target_compile_definitions(audio_tests PRIVATE ZAVELLE_AUDIO_WITH_FLUIDSYNTH=1)
endif()
