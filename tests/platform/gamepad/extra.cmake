# Gamepads as keys: the mapping every backend shares.
if(TARGET platform_gamepad_tests)
  target_link_libraries(platform_gamepad_tests PRIVATE zavelle_gamepad)
endif()
