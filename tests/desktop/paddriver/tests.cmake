# The desktop program with a virtual gamepad driven from standard input (see main.cpp), for
# the gamepad case of tests/desktop/e2e.py.
if(TARGET zavelle_gtk)
  add_executable(zavelle-pad-driver ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(zavelle-pad-driver PRIVATE zavelle_gtk zavelle_core)
endif()
