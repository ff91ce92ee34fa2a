# The checked-in proofs, built into the test program as bytes: the same on Linux and under
# Wine, with no path to find at run time.
file(GLOB golden_proofs CONFIGURE_DEPENDS ${dir}/data/*.proof)
set(golden_header ${CMAKE_CURRENT_BINARY_DIR}/replay_golden/GoldenProofs.h)
set(golden_text "#pragma once\n// Generated from tests/replay/data/*.proof.\n#include <cstdint>\n")
foreach(proof ${golden_proofs})
  get_filename_component(name ${proof} NAME_WE)
  string(MAKE_C_IDENTIFIER ${name} identifier)
  file(READ ${proof} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND golden_text "inline constexpr std::uint8_t k_${identifier}[] = {${bytes}};\n")
endforeach()
file(CONFIGURE OUTPUT ${golden_header} CONTENT "${golden_text}")
target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/replay_golden)
