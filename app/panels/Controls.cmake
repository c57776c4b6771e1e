# The stage and observation controls: jog pad, focus buttons, mark-mode panel and mode switch.
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_LIST_DIR}/JogPad.cpp ${CMAKE_CURRENT_LIST_DIR}/ZMoveButton.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/MarkModePanelDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/ModeSwitchDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/ConditionRules.cpp)
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ConditionPanelDlg.cpp)
