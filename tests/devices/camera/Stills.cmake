# The still-file writer's tests; tests/devices/camera/CMakeLists.txt includes this file. They link
# only the writer and its codecs, not the server.
if(NOT TARGET tevokcam_stills)
  include(${CMAKE_SOURCE_DIR}/devices/camera/Stills.cmake)
endif()
find_package(TIFF REQUIRED)
file(GLOB TEVOKCAM_STILL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Still*Test.cpp)
tevok_add_test(camera_still_tests camera ${TEVOKCAM_STILL_TEST_SOURCES}
               LIBS tevokcam_stills platform_imaging platform_koralib TIFF::TIFF)
