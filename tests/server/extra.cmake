# The server's tests: server_tests (made by tests/CMakeLists.txt from the .cpp files here)
# links the server; its cases on SQLite are found as usual, its PostgreSQL cases run as one
# ctest case with a cluster that the fixture server_pg starts for the run (pg_cluster.py,
# from Debian's postgresql package) and stops after it.
target_link_libraries(server_tests PRIVATE zavelle_server)
target_include_directories(server_tests PRIVATE ${dir})
# The hash worker is the server program's hidden subcommand.
target_compile_definitions(server_tests PRIVATE
  ZAVELLE_SERVER_PROGRAM="$<TARGET_FILE:zavelle-server>"
  ZAVELLE_GOLDEN_PROOF="${CMAKE_SOURCE_DIR}/tests/replay/data/careful-bot-seed7.proof")
add_dependencies(server_tests zavelle-server)
set(SERVER_PG_STATE ${CMAKE_CURRENT_BINARY_DIR}/server-pg)
add_test(NAME server_pg_start
         COMMAND /usr/bin/python3 ${dir}/pg_cluster.py start ${SERVER_PG_STATE})
add_test(NAME server_pg_stop
         COMMAND /usr/bin/python3 ${dir}/pg_cluster.py stop ${SERVER_PG_STATE})
set_tests_properties(server_pg_start PROPERTIES FIXTURES_SETUP server_pg LABELS server TIMEOUT 180)
set_tests_properties(server_pg_stop PROPERTIES FIXTURES_CLEANUP server_pg LABELS server TIMEOUT 120)
add_test(NAME server_tests_postgresql
         COMMAND server_tests --gtest_filter=*/postgresql --gtest_brief=1)
set_tests_properties(server_tests_postgresql PROPERTIES LABELS server TIMEOUT 180
  FIXTURES_REQUIRED server_pg ENVIRONMENT ZAVELLE_TEST_PG=${SERVER_PG_STATE})

# The real program end to end: the simulator registering, the pages it opens, mail to a
# loopback SMTP sink, SIGTERM; and kill -9 under load losing no acknowledged registration.
if(TARGET zavelle-sim)
  foreach(backend sqlite postgresql)
    add_test(NAME server_e2e_${backend}
             COMMAND /usr/bin/python3 ${dir}/test_server_e2e.py $<TARGET_FILE:zavelle-server>
                     $<TARGET_FILE:zavelle-sim> ${backend})
    set_tests_properties(server_e2e_${backend} PROPERTIES LABELS server TIMEOUT 240
      FIXTURES_REQUIRED server_pg ENVIRONMENT ZAVELLE_TEST_PG=${SERVER_PG_STATE})
  endforeach()
endif()
foreach(backend sqlite postgresql)
  add_test(NAME server_operator_${backend}
           COMMAND /usr/bin/python3 ${dir}/test_server_operator.py
                   $<TARGET_FILE:zavelle-server> ${backend})
  set_tests_properties(server_operator_${backend} PROPERTIES LABELS server TIMEOUT 180
    FIXTURES_REQUIRED server_pg ENVIRONMENT ZAVELLE_TEST_PG=${SERVER_PG_STATE})
  add_test(NAME server_durability_${backend}
           COMMAND /usr/bin/python3 ${dir}/test_server_durability.py
                   $<TARGET_FILE:zavelle-server> ${backend})
  set_tests_properties(server_durability_${backend} PROPERTIES LABELS server TIMEOUT 180
    FIXTURES_REQUIRED server_pg ENVIRONMENT ZAVELLE_TEST_PG=${SERVER_PG_STATE})
endforeach()
# Behind the example nginx config with TLS (nginx run by the test itself), and SIGHUP.
add_test(NAME server_proxy
         COMMAND /usr/bin/python3 ${dir}/test_server_proxy.py $<TARGET_FILE:zavelle-server>)
set_tests_properties(server_proxy PROPERTIES LABELS server TIMEOUT 120)
