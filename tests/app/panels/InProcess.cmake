# The in-process panel and its point and schedule panes.
tevok_add_panels_test(panels_in_process_tests
  ${CMAKE_CURRENT_LIST_DIR}/ProcessPaneRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InProcessPanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InProcessPanesTest.cpp)
