# The Linux desktop program (the Windows one has tests/desktop-win/).
# End-to-end tests of the desktop program under Xvfb (see e2e.py). Each case runs in its own
# D-Bus session with its own X server; they share the machine's input, so one at a time.
if(NOT WIN32 AND TARGET zavelle AND EXISTS /usr/bin/python3)
  add_test(NAME desktop.no_display
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/no_display.py $<TARGET_FILE:zavelle>)
  set_tests_properties(desktop.no_display PROPERTIES TIMEOUT 60 LABELS desktop)
  add_test(NAME desktop.install
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/install_check.py ${CMAKE_BINARY_DIR})
  set_tests_properties(desktop.install PROPERTIES TIMEOUT 120 LABELS desktop)
endif()
if(NOT WIN32 AND TARGET zavelle AND TARGET zavelle-sim AND EXISTS /usr/bin/python3)
  find_program(XVFB_PROGRAM Xvfb)
  find_program(DBUS_RUN_SESSION dbus-run-session)
  if(XVFB_PROGRAM AND DBUS_RUN_SESSION)
    foreach(case
        first_start_is_swedish_and_english_survives_a_restart
        how_to_play_opens_with_its_text_and_closes_with_ok
        space_starts_the_game_and_f1_returns_to_the_title
        close_box_writes_the_play_time
        a_damaged_settings_file_is_survived)
      add_test(NAME desktop.${case}
               COMMAND ${DBUS_RUN_SESSION} -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/e2e.py
                       --zavelle $<TARGET_FILE:zavelle> --sim $<TARGET_FILE:zavelle-sim>
                       DesktopTest.test_${case})
      set_tests_properties(desktop.${case} PROPERTIES RESOURCE_LOCK desktop_x11 TIMEOUT 120
                           LABELS desktop)
    endforeach()
    add_test(NAME desktop.full_screen
             COMMAND ${DBUS_RUN_SESSION} -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/e2e.py
                     --zavelle $<TARGET_FILE:zavelle> --sim $<TARGET_FILE:zavelle-sim>
                     FullScreenTest.test_f11_scales_the_picture_by_whole_factors_and_focus_loss_leaves)
    set_tests_properties(desktop.full_screen PROPERTIES RESOURCE_LOCK desktop_x11 TIMEOUT 120
                         LABELS desktop)
    add_test(NAME desktop.registration COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_registration.py $<TARGET_FILE:zavelle>)
    set_tests_properties(desktop.registration PROPERTIES RESOURCE_LOCK desktop_x11 TIMEOUT 300 LABELS desktop)
  endif()
endif()
