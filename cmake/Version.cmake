# The one version of every program: project(VERSION) and the commit, in a header made in
# the build tree (generated/zavelle_version.h) at every build. ZAVELLE_COMMIT set gives
# the commit of a build from sources without their checkout.
set(ZAVELLE_COMMIT "" CACHE STRING "Commit named by --version (empty: the checkout's HEAD)")
set(ZAVELLE_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/zavelle_version.h)
add_custom_target(zavelle_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${ZAVELLE_VERSION_HEADER}
          -DVERSION=${PROJECT_VERSION} -DCOMMIT=${ZAVELLE_COMMIT}
          -P ${CMAKE_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${ZAVELLE_VERSION_HEADER}
  COMMENT "Version ${PROJECT_VERSION}"
  VERBATIM)
