# The temperature panel and log window, and the acquired-images panel with its panes.
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TemperatureDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/TemperatureLogDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/AcquiredPanelDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/AcquiredTimeListDlg.cpp)
