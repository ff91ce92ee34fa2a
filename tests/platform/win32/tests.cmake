# The Windows backend's own tests, one program run under Wine with an X server and a Wine
# prefix of its own (run-under-wine.sh): its window and dialog cases need a display.
file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(platform_win32_tests ${win32_sources})
target_link_libraries(platform_win32_tests PRIVATE zavelle_win32 GTest::gtest_main ws2_32)
add_test(NAME platform.win32
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh ${CMAKE_BINARY_DIR}/wine-prefix-win32
                 $<TARGET_FILE:platform_win32_tests>)
set_tests_properties(platform.win32 PROPERTIES TIMEOUT 180 LABELS "platform.win32;wine"
                     RESOURCE_LOCK wine_prefix_win32)
