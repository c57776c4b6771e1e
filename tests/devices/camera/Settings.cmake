# The camera object and its setting objects: against the scripted controller (command texts,
# status decoding), the simulated controller and the camera controller model.
file(GLOB CAMERA_SETTINGS_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/Camera*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Exposure*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/ImageStream*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Levels*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/Effects*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Persist*.cpp)
tevok_add_test(camera_settings_tests devices ${CAMERA_SETTINGS_TEST_SOURCES})
tevokcam_test_target(camera_settings_tests)
