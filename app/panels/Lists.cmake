# The point lists, the schedule list and editor, and the position guide.
target_sources(tevok_panels PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PointListRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScheduleRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuideRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingPointListDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointInfoDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingTimeListDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeLapseEntryDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuideDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointTextListDlg.cpp)
