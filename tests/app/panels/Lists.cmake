# The point lists, the schedule list and editor, and the position guide.
tevok_add_panels_test(panels_list_tests
  ${CMAKE_CURRENT_LIST_DIR}/PointListRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScheduleRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuideRulesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingPointListTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointInfoTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScheduleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuideTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointTextListTest.cpp)
