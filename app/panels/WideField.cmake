# The wide-field side panel, the browse panel and the tile-order preview.
target_sources(tevok_panels PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TileGridWnd.cpp ${CMAKE_CURRENT_LIST_DIR}/WideFieldPanelDlg.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/WideFieldBrowseDlg.cpp)
