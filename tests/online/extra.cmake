# The online tests drive the real libcurl transport and the Linux browser launcher.
if(TARGET online_tests AND TARGET zavelle_posix)
  target_link_libraries(online_tests PRIVATE zavelle_posix)
endif()
