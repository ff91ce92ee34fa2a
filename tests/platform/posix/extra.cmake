# Settings files, browser launch, libcurl and system facts of the Linux services.
if(TARGET platform_posix_tests)
  target_link_libraries(platform_posix_tests PRIVATE zavelle_posix)
endif()

# The simulator keeps its settings in key files with --config DIR; with --shared-folder also
# two of them on one folder at once, which this store serialises.
if(TARGET zavelle-sim)
  add_test(NAME platform_posix_sim_config
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/sim_config_test.py
                   $<TARGET_FILE:zavelle-sim> --shared-folder)
  set_tests_properties(platform_posix_sim_config PROPERTIES LABELS platform.posix)
endif()
