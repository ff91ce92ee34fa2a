# cmake -DPROGRAM= -DNAME= -DVERSION= -DSOURCE_DIR= [-DEMULATOR=] -P version_check.cmake:
# PROGRAM --version prints "NAME VERSION (commit HASH)" (HASH the checkout's HEAD; without a
# checkout no commit part) and exits 0.
set(want "${NAME} ${VERSION}")
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel --short=12 HEAD
                OUTPUT_VARIABLE lines RESULT_VARIABLE status ERROR_QUIET
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(status EQUAL 0)
  string(REPLACE "\n" ";" lines "${lines}")
  list(GET lines 0 top)
  list(GET lines 1 head)
  file(REAL_PATH "${SOURCE_DIR}" source)
  file(REAL_PATH "${top}" top)
  if(top STREQUAL source)
    string(APPEND want " (commit ${head})")
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --version
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 100)
string(REGEX REPLACE "\r?\n$" "" out "${out}")
if(NOT status EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "${NAME} --version: '${out}' (status ${status}; ${err}), want '${want}'")
endif()
message(STATUS "${out}")
