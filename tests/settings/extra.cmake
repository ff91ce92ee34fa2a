# The file store lives in the Linux services library.
if(TARGET settings_tests AND TARGET zavelle_posix)
  target_link_libraries(settings_tests PRIVATE zavelle_posix)
endif()
