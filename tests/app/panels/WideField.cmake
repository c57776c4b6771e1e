# The wide-field side panel, the browse panel and the tile-order preview.
tevok_add_panels_test(panels_widefield_tests
  ${CMAKE_CURRENT_LIST_DIR}/ControlsTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TileGridTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WideFieldBrowseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WideFieldPanelTest.cpp)
target_include_directories(panels_widefield_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/acquisition)
