# The portable key-file store, checked against the Linux store where that is built.
if(TARGET platform_keyfile_tests)
  target_link_libraries(platform_keyfile_tests PRIVATE zavelle_keyfile)
  if(TARGET zavelle_posix)
    target_link_libraries(platform_keyfile_tests PRIVATE zavelle_posix)
    target_compile_definitions(platform_keyfile_tests PRIVATE ZAVELLE_TEST_GLIB_STORE=1)
  endif()
endif()

# On Windows the simulator keeps --config DIR in this store: the Linux case, run there.
if(WIN32 AND TARGET zavelle-sim)
  add_test(NAME platform_keyfile_sim_config
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/platform/posix/sim_config_test.py
                   ${ZAVELLE_SIM_PROGRAM})
  set_tests_properties(platform_keyfile_sim_config PROPERTIES LABELS platform.keyfile)
endif()
