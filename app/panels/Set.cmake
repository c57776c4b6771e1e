# The setting panel, its panes and the dialogs it opens.
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/CellNamePaneDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/DimensionWnd.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/NameEditorDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/ConfirmationDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/PlanChecks.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/ZStackRules.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/ZStackPaneDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/RegisterRules.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/TimeLapseSettingDlg.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/PlanEdits.cpp)
