# The live panel on the simulated camera and microscope, its frame path, and the filter, colour,
# gain and superpose dialogs.
tevok_add_panels_test(panels_live_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/LiveFrameTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LiveDlgTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FilterDialogsTest.cpp)
