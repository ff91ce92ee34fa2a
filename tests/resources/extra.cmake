include(${CMAKE_CURRENT_LIST_DIR}/audio.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/pictures.cmake)
