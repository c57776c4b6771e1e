# The still-file writer of TevokCam; devices/camera/CMakeLists.txt includes this file. The writer is
# also a static library of its own so that its tests build without the rest of the server.
set(TEVOKCAM_STILL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/StillImageFile.cpp)
set(TEVOKCAM_STILL_LIBS platform_imaging)
if(NOT TARGET tevokcam_stills)
  add_library(tevokcam_stills STATIC ${TEVOKCAM_STILL_SOURCES})
  set_target_properties(tevokcam_stills PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(tevokcam_stills PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
  target_link_libraries(tevokcam_stills PUBLIC platform_win PRIVATE ${TEVOKCAM_STILL_LIBS})
endif()
