# Regenerating the pictures from their sources reproduces the committed files
# (skipped where the pipeline's tools are missing).
if(TARGET zavelle-assets)
  add_test(NAME pictures_resources_regenerate
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_pictures.sh ${ZAVELLE_ASSETS_PROGRAM})
  set_tests_properties(pictures_resources_regenerate PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS resources)
endif()

# The picture quantiser's rules (transparency threshold, fixed entries, determinism).
add_test(NAME pictures_quantiser COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/quantise_test.py)
set_tests_properties(pictures_quantiser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60 LABELS resources)
