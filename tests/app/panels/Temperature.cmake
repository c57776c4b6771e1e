# The temperature panel and log window, and the acquired-images panel with its panes.
tevok_add_panels_test(panels_temperature_tests
  ${CMAKE_CURRENT_LIST_DIR}/TemperaturePanelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemperatureLogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AcquiredPanelTest.cpp)
target_compile_definitions(panels_temperature_tests PRIVATE PANELS_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
