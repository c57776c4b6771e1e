# The camera controller's capture graph, stills, frame bookkeeping and live stream; included by
# devices/camera/CMakeLists.txt. What is computed without a device (geometry, format tables, the
# frame store, the simulated picture) is a static library of its own, which the tests link.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(tevokcam_capture_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/FrameGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/FrameStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/StreamFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SimulatedPicture.cpp)
set_target_properties(tevokcam_capture_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(tevokcam_capture_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
# The simulated picture's text needs the toolkit's fonts: it is drawn only when the toolkit runs.
target_link_libraries(tevokcam_capture_core PUBLIC tevok_cam_interface platform_dshow platform_com platform_win
                                            PRIVATE platform_ui Qt6::Gui)

list(APPEND TEVOKCAM_CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CaptureManager.cpp)
list(APPEND TEVOKCAM_CAPTURE_LIBS tevokcam_capture_core platform_ui tevok_grabber_interface tevok_monofilter_interface
                                  tevok_simsource_interface)
