# The main window and its About box: a library of their own, since they stand on the panels, which
# stand on tevok_acquisition. The program links it and makes the main window through the
# application's factory.
if(TARGET platform_ui)
  file(GLOB MAINWND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/acquisition/TevokDlg*.cpp
       ${CMAKE_SOURCE_DIR}/app/acquisition/AboutDlg.cpp)
  add_library(tevok_mainwnd STATIC ${MAINWND_SOURCES})
  target_include_directories(tevok_mainwnd PUBLIC ${CMAKE_SOURCE_DIR}/app/acquisition)
  target_link_libraries(tevok_mainwnd PUBLIC tevok_widefield_view tevok_export tevok_panels tevok_viewer tevok_acquisition tevok_foundation_ui)
  target_link_libraries(Tevok PRIVATE tevok_mainwnd)
endif()
