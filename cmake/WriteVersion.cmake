# Writes the version header (cmake -DSOURCE_DIR= -DOUT= -DVERSION= [-DCOMMIT=] -P ...):
# the project's version and, built from a checkout, its commit. Run at every build; the
# file is replaced only when its text changes, so an unchanged commit rebuilds nothing.
set(commit "${COMMIT}")
if(commit STREQUAL "")
  find_program(GIT git)
  if(GIT)
    # Only the checkout the sources are the top of: a tarball unpacked inside another
    # repository is not that repository's commit.
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel --short=12 HEAD
                    OUTPUT_VARIABLE lines RESULT_VARIABLE status ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
      string(REPLACE "\n" ";" lines "${lines}")
      list(GET lines 0 top)
      list(GET lines 1 head)
      file(REAL_PATH "${SOURCE_DIR}" source)
      file(REAL_PATH "${top}" top)
      if(top STREQUAL source)
        set(commit "${head}")
      endif()
    endif()
  endif()
endif()
set(text "// Written by cmake/WriteVersion.cmake.\n#pragma once\n"
         "#define ZAVELLE_VERSION \"${VERSION}\"\n#define ZAVELLE_COMMIT \"${commit}\"\n")
string(CONCAT text ${text})
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
