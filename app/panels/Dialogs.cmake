# The small dialogs and windows: font units, saturation alert and ratio setting, device and error
# information, preferences, print choice, the mark comment editor.
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FontUnits.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/SaturationRules.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/SaturationAlertDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/RatioSettingDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/DeviceInfoRules.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/DeviceDialogs.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/MarkCommentDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/ViewerDialogRunner.cpp)
