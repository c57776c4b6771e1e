# The main-window interface and its double, the setting panel, its Z-stack pane, the confirmation
# window and the names and dish dialogs.
tevok_add_panels_test(panels_set_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/RunThreadAndWaitTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CellNamePaneTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ConfirmationTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PlanRulesTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ZStackRulesTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ZStackPaneTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RegisterRulesTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SettingPanelTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SettingRegisterTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PlanEditsTest.cpp)
