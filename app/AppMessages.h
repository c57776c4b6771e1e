// Message numbers of the main program's own window messages. Their values are fixed: panels and
// controls written against them post and send these numbers.
#pragma once

#include "win/WinTypes.h"

// Posted to the main window by the application's key filter (wParam 0, lParam 0).
constexpr UINT WM_KEY_SAVE = 0x65A;
constexpr UINT WM_KEY_SELECT_ALL = 0x65C;
constexpr UINT WM_KEY_CTRL_R = 0x65D;
constexpr UINT WM_KEY_DELETE = 0x65E;
constexpr UINT WM_KEY_OPEN = 0x65F;
constexpr UINT WM_KEY_NEW = 0x660;

// Cell list control to its parent (wParam: the list's window handle).
constexpr UINT WM_TEVOK_LIST_CELL = 3003;
constexpr UINT WM_TEVOK_LIST_OPEN_ITEM = 3005;
constexpr UINT WM_TEVOK_LIST_HEADER_RCLICK = 3006;

// Hover button to its parent (wParam: the button's window handle, lParam: its notify id).
constexpr UINT WM_TEVOK_HOVER_PRESSED = 3125;
constexpr UINT WM_TEVOK_HOVER_RELEASED = 3126;

// Enter edit to its parent (wParam: its control id).
constexpr UINT WM_TEVOK_EDIT_ENTER = 3225;

// Zoom image view to its parent after painting.
constexpr UINT WM_TEVOK_ZOOM_IMAGE_PAINTED = 4025;
constexpr UINT WM_TEVOK_ZOOM_IMAGE_EMPTY = 4026;
