# The FluidSynth MIDI synth backend.
if(TARGET platform_fluidsynth_tests)
  target_link_libraries(platform_fluidsynth_tests PRIVATE zavelle_fluidsynth)
endif()
