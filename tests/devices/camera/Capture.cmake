# The capture part of the camera server: frame geometry and bookkeeping without a device, and the
# controller's stills and live stream against the simulated controller and the camera model.
file(GLOB CAMERA_CAPTURE_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/Capture*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Frame*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/Stream*.cpp)
tevok_add_test(camera_capture_tests devices ${CAMERA_CAPTURE_TEST_SOURCES}
               LIBS tevokcam_capture_core tevokcam_core platform_ui platform_ui_testkit)
tevokcam_test_target(camera_capture_tests)
