# The asset tool, run as a user runs it (Debian's python3 with PIL builds the inputs).
if(TARGET zavelle-assets)
  add_test(NAME engine_assets_tool
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/assets_tool_test.py ${ZAVELLE_ASSETS_PROGRAM})
  set_tests_properties(engine_assets_tool PROPERTIES LABELS engine)
endif()
