# The Windows desktop program end to end under Wine and Xvfb (e2e.py): one X server, one Wine
# prefix (kept in the build folder) and one wineserver for every case; the simulator of the
# same build is the reference. About two minutes; label windows-desktop.
if(WIN32 AND TARGET zavelle AND TARGET zavelle-installer AND TARGET zavelle-sim
   AND EXISTS /usr/bin/python3)
  find_program(XVFB_PROGRAM Xvfb)
  find_program(XDOTOOL_PROGRAM xdotool)
  if(XVFB_PROGRAM AND XDOTOOL_PROGRAM)
    add_test(NAME windows-desktop.e2e
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/e2e.py
                     --zavelle $<TARGET_FILE:zavelle> --installer ${CMAKE_BINARY_DIR}/zavelle-setup.exe
                     --sim $<TARGET_FILE:zavelle-sim> --prefix ${CMAKE_BINARY_DIR}/wine-prefix-desktop
                     --pad-driver $<TARGET_FILE:zavelle-pad-driver>)
    set_tests_properties(windows-desktop.e2e PROPERTIES LABELS windows-desktop TIMEOUT 600
                         RESOURCE_LOCK windows_desktop)
  endif()
endif()
