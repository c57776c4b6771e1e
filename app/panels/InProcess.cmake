# The in-process panel, its point and schedule panes, and what the acquired panel shares with them.
target_sources(tevok_panels PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProcessPaneRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessPointList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InProcessPointListDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InProcessTimeListDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InProcessPanelDlg.cpp)
