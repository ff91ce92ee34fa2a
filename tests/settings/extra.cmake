# The file store lives in the Linux services library; the portable store is checked
# against it where it is built.
if(TARGET settings_tests AND TARGET zavelle_posix)
  target_link_libraries(settings_tests PRIVATE zavelle_posix)
  target_compile_definitions(settings_tests PRIVATE ZAVELLE_TEST_GLIB_STORE=1)
endif()
if(TARGET settings_tests)
  target_link_libraries(settings_tests PRIVATE zavelle_keyfile)
endif()

# The simulator keeps its settings in key files with --config DIR.
if(TARGET zavelle-sim)
  add_test(NAME settings_sim_config
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/sim_config_test.py
                   ${ZAVELLE_SIM_PROGRAM})
  set_tests_properties(settings_sim_config PROPERTIES LABELS settings)
endif()
