# The stage and observation controls: jog pad, focus buttons, mark-mode panel and mode switch.
tevok_add_panels_test(panels_controls_tests
  ${CMAKE_CURRENT_LIST_DIR}/ControlsTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConditionRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConditionPanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JogPadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkModePanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModeSwitchTest.cpp)
target_include_directories(panels_controls_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/acquisition)
