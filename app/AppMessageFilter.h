// Decisions of the application-wide message filter, apart from the windows it acts on.
#pragma once

#include "ui/WinUser.h"

// The message the key filter posts to the main window for a key press, or 0 when the key goes on
// unchanged. `ctrlHeld`: the Control key's state at the moment of the key press.
UINT KeyFilterMessage(WPARAM virtualKey, bool ctrlHeld);

// What a forwarded wheel message becomes at the wide-field view.
struct WheelScroll {
    UINT message; // WM_HSCROLL or WM_VSCROLL
    WPARAM code; // SB_PAGEUP or SB_PAGEDOWN
};
// One page per wheel message whatever its delta; Shift or Ctrl scrolls sideways.
WheelScroll WheelScrollFor(WPARAM wheelWParam);
