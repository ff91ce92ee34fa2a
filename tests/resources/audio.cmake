# The sound effects and the music: format checks run in resources_tests; this adds
# a check that regenerating them from resources/src/audio reproduces the committed files.
if(TARGET resources_tests)
  target_compile_definitions(resources_tests PRIVATE
    ZAVELLE_AUDIO_RESOURCE_DIR="${CMAKE_SOURCE_DIR}/resources")
endif()
# The scratch folder is the run's own, so that two runs of the suite never share it.
add_test(NAME audio_resources_regenerate
  COMMAND sh -c "scratch=$(mktemp -d) && \"$0\" \"$1\" \"$scratch/audio\"; status=$?; rm -rf \"$scratch\"; exit $status"
          ${CMAKE_SOURCE_DIR}/tools/audio/check.sh ${CMAKE_SOURCE_DIR}/resources)
set_tests_properties(audio_resources_regenerate PROPERTIES SKIP_RETURN_CODE 77 LABELS resources)

# The lead-sheet reader and arranger behind 402.mid (standard library Python only).
find_program(AUDIO_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(AUDIO_PYTHON)
  add_test(NAME audio_score_tests
    COMMAND ${AUDIO_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/audio/test_make_music.py)
  set_tests_properties(audio_score_tests PROPERTIES LABELS resources)
endif()
