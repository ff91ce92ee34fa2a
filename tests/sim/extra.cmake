# The simulator's command line, run as a program: options, key script errors, trace, PNG.
if(TARGET zavelle-sim)
  add_test(NAME sim_cli
           COMMAND /usr/bin/python3 ${dir}/sim_cli_test.py ${ZAVELLE_SIM_PROGRAM})
  set_tests_properties(sim_cli PROPERTIES LABELS sim TIMEOUT 120)
endif()
