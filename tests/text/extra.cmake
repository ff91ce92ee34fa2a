# The generated text tables must match the texts written in their generator.
add_test(NAME text_tables_current
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/src/text/make_tables.py --check)
set_tests_properties(text_tables_current PROPERTIES LABELS text)
