# The room the window backends share.
if(TARGET platform_common_tests)
  target_link_libraries(platform_common_tests PRIVATE zavelle_common)
endif()
