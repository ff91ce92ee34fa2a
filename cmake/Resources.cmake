# Embeds every built file of resources/ (named ID.EXT) into the executables.
add_executable(zavelle-embed tools/embed/embed.cpp)
# The generator runs on the build machine: keep it free of sanitizers so it runs fast.
set_target_properties(zavelle-embed PROPERTIES COMPILE_OPTIONS "-O2" LINK_OPTIONS "")
file(GLOB RESOURCE_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/*.rle ${CMAKE_SOURCE_DIR}/resources/*.bmp
  ${CMAKE_SOURCE_DIR}/resources/*.mid ${CMAKE_SOURCE_DIR}/resources/*.wav
  ${CMAKE_SOURCE_DIR}/resources/*.ico)
list(SORT RESOURCE_FILES)
set(RESOURCE_TABLE ${CMAKE_BINARY_DIR}/generated/ResourceTable.cpp)
add_custom_command(
  OUTPUT ${RESOURCE_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND zavelle-embed ${RESOURCE_TABLE} ${RESOURCE_FILES}
  DEPENDS zavelle-embed ${RESOURCE_FILES}
  COMMENT "Embedding ${CMAKE_SOURCE_DIR}/resources"
  VERBATIM)
add_library(zavelle_resources STATIC ${RESOURCE_TABLE})
target_include_directories(zavelle_resources PUBLIC ${CMAKE_SOURCE_DIR}/src)
