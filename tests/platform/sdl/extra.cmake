# The SDL2 output backend.
if(TARGET platform_sdl_tests)
  target_link_libraries(platform_sdl_tests PRIVATE zavelle_sdl)
endif()
