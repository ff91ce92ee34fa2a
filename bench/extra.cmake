# The blit benchmark compares our blitter with SDL2's RLE colour-key blit.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()
target_link_libraries(bench_blit PRIVATE PkgConfig::SDL2)
# The audio benchmark plays the music through FluidSynth (the Linux services).
if(TARGET bench_audio AND TARGET zavelle_posix)
  target_link_libraries(bench_audio PRIVATE zavelle_posix zavelle_sdl zavelle_fluidsynth)
endif()
# The simulator benchmark replays the committed key scripts of bench/data/.
target_compile_definitions(bench_sim PRIVATE ZAVELLE_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
# The replay benchmark verifies the tests' checked-in proof.
target_compile_definitions(bench_replay PRIVATE ZAVELLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
