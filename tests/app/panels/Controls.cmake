# The stage and observation controls: jog pad, focus buttons, mark-mode panel and mode switch.
tevok_add_panels_test(panels_controls_tests
  ${CMAKE_CURRENT_LIST_DIR}/JogPadTest.cpp)
target_include_directories(panels_controls_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/acquisition)
