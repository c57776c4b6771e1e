# The device filters of the media-graph layer: the capture filter over the kernel host's capture
# devices (and their listing in the video-input category), the video renderer, AVI mux and file
# writer.
set(DSHOW_DEVICE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/AviMux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/AviMuxFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/FileWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/KsCaptureDevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/KsCaptureFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/VideoRenderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/devices/VideoSurface.cpp)
list(APPEND DSHOW_DEVICE_LIBS platform_kernel platform_ui)
