# The live panel with its frame path, and the filter, colour, gain and superpose dialogs.
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/LiveFrame.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/LiveDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/DetailedGainDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/FilterSettingsDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/AssignmentColorDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/SuperposePercentDlg.cpp)
