# Tests of the device filters of platform/dshow (video renderer, AVI mux and file writer, the
# capture filter over the kernel host), against the camera driver and its controller model.
file(GLOB DSHOW_DEVICE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Renderer*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/AviMux*.cpp ${CMAKE_CURRENT_LIST_DIR}/Capture*.cpp)
tevok_add_test(dshow_devices_tests dshow ${DSHOW_DEVICE_TEST_SOURCES}
               LIBS platform_dshow platform_kernel platform_com platform_ui platform_ui_testkit hardware_camera)
target_include_directories(dshow_devices_tests PRIVATE ${CMAKE_SOURCE_DIR}/platform/dshow/src/devices
                                                       ${CMAKE_SOURCE_DIR}/driver/include)
add_dependencies(dshow_devices_tests KsCamUsb)
target_compile_definitions(dshow_devices_tests PRIVATE KSCAMUSB_MODULE="$<TARGET_FILE:KsCamUsb>")
