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
    # One case of e2e.py (Class.test_method) on a screen of the given size.
    function(zavelle_desktop_case name method screen)
      add_test(NAME desktop.${name}
               COMMAND ${DBUS_RUN_SESSION} -- /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/e2e.py
                       --zavelle $<TARGET_FILE:zavelle> --sim $<TARGET_FILE:zavelle-sim>
                       --screen ${screen} ${method})
      set_tests_properties(desktop.${name} PROPERTIES RESOURCE_LOCK desktop_x11 TIMEOUT 150
                           LABELS desktop)
    endfunction()
    foreach(case
        first_start_is_swedish_and_english_survives_a_restart
        how_to_play_opens_with_its_text_and_closes_with_ok
        space_starts_the_game_and_f1_returns_to_the_title
        close_box_writes_the_play_time
        a_damaged_settings_file_is_survived)
      zavelle_desktop_case(${case} DesktopTest.test_${case} 1024x768)
    endforeach()
    zavelle_desktop_case(full_screen
        FullScreenTest.test_f11_scales_the_picture_by_whole_factors_and_focus_loss_leaves
        1366x768)
    add_test(NAME desktop.gamepad
             COMMAND ${DBUS_RUN_SESSION} -- /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/e2e.py
                     --zavelle $<TARGET_FILE:zavelle> --sim $<TARGET_FILE:zavelle-sim>
                     --pad-driver $<TARGET_FILE:zavelle-pad-driver>
                     GamepadTest.test_a_pad_starts_the_game_moves_to_the_bar_and_back_and_pours)
    set_tests_properties(desktop.gamepad PROPERTIES RESOURCE_LOCK desktop_x11 TIMEOUT 150
                         LABELS desktop)
    zavelle_desktop_case(termination_signals
        SignalTest.test_termination_signals_end_the_program_as_quit_does 1024x768)
    zavelle_desktop_case(quit_during_ticket
        SignalTest.test_quit_does_not_wait_for_the_seed_ticket 1024x768)
    zavelle_desktop_case(dialogs_in_full_screen
        FullScreenDialogTest.test_dialogs_and_boxes_keep_full_screen_and_speak_the_games_language
        1366x768)
    zavelle_desktop_case(dialog_layout
        LayoutTest.test_dialogs_keep_their_templates_proportions_and_cut_no_text 1366x768)
    zavelle_desktop_case(second_copy
        SecondCopyTest.test_a_second_copy_brings_the_first_to_the_front_and_ends 1024x768)
    zavelle_desktop_case(panel_text_sizes
        PanelTextTest.test_panel_captions_fit_at_every_text_size 1024x768)
    zavelle_desktop_case(browser
        BrowserTest.test_a_hanging_browser_freezes_nothing_and_a_missing_one_sends_nothing
        1366x768)
    zavelle_desktop_case(device_scale_two
        ScaleTest.test_device_scale_two_shows_one_sharp_picture_windowed_and_full 1366x768)
    zavelle_desktop_case(full_screen_device_pixels
        ScaleTest.test_full_screen_takes_the_largest_whole_factor_of_device_pixels 1920x1080)
    zavelle_desktop_case(minimized_game_pauses
        MinimizeTest.test_a_minimized_game_stands_still_and_goes_on_after 1366x768)
    zavelle_desktop_case(registration_keeps_painting
        RegistrationTest.test_registration_in_full_screen_keeps_painting_and_says_why 1366x768)
    add_test(NAME desktop.registration COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_registration.py $<TARGET_FILE:zavelle>)
    set_tests_properties(desktop.registration PROPERTIES RESOURCE_LOCK desktop_x11 TIMEOUT 300 LABELS desktop)
  endif()
endif()
if(TEST desktop.registration_keeps_painting)
  set_tests_properties(desktop.registration_keeps_painting PROPERTIES TIMEOUT 240)
endif()
