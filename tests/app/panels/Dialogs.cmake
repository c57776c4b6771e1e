# The small dialogs and windows: font units, saturation alert and ratio setting, device and error
# information, preferences, print choice, splash, mark comment editor.
tevok_add_panels_test(panels_dialogs_tests
  ${CMAKE_CURRENT_LIST_DIR}/FontUnitsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SaturationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceDialogsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplashTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarkCommentTest.cpp)
