# The Windows desktop program with a stand-in XInputGetState (see main.cpp), for the gamepad
# case of tests/desktop-win/e2e.py.
if(TARGET zavelle_win32)
  add_executable(zavelle-pad-driver ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(zavelle-pad-driver PRIVATE zavelle_win32 zavelle_core)
endif()
