# Every program of the build answers --version with the project's version and, built from a
# checkout, its commit (in the Windows build under Wine, as the other tests run).
foreach(program zavelle zavelle-sim zavelle-assets zavelle-server)
  if(TARGET ${program})
    add_test(NAME packaging.version.${program}
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DVERSION=${PROJECT_VERSION}
                     -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/version_check.cmake)
    set_tests_properties(packaging.version.${program} PROPERTIES LABELS packaging TIMEOUT 120)
  endif()
endforeach()
