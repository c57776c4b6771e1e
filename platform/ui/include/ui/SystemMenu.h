// The system menu of a top-level window, and two window states the platform answers by handle.
// The window manager's own menu cannot be extended, so the layer keeps a menu of its own per
// top-level window and shows it as a pop-up: on Alt+Space in any of the window's children, or
// when the program asks (ShowSystemMenu). WM_INITMENUPOPUP goes to the window before it shows
// (lParam's high word TRUE), the choice comes as WM_SYSCOMMAND.
#pragma once

#include "ui/CMenu.h"

constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// The window's system menu, made with Minimize and Close on first use; with revert TRUE the menu
// goes back to that start (the result is then null).
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Stops (hwnd) and restarts (null) the painting of one window at a time.
BOOL LockWindowUpdate(HWND hwnd);
BOOL IsIconic(HWND hwnd);

namespace ui {

// Shows the system menu of the window's top-level window at a screen point; false when the window
// is unknown.
bool ShowSystemMenu(HWND hwnd, POINT screen);

} // namespace ui
