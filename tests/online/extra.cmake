# The online tests drive the real libcurl transport and the Linux browser launcher.
if(TARGET online_tests AND TARGET zavelle_posix)
  target_link_libraries(online_tests PRIVATE zavelle_posix)
endif()

# The registration flow in the simulator against a loopback score server (on Windows once
# the simulator has the system's HTTP library, from the Windows backend).
if(TARGET zavelle-sim AND (NOT WIN32 OR TARGET zavelle_win32))
  add_test(NAME online_sim_registration
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_sim_registration.py
                   ${ZAVELLE_SIM_PROGRAM})
  set_tests_properties(online_sim_registration PROPERTIES LABELS online TIMEOUT 180)
endif()

# The loopback server runs on Winsock on Windows.
if(TARGET online_tests AND WIN32)
  target_link_libraries(online_tests PRIVATE ws2_32)
endif()
