/*
 * Maps a key press or a wheel wParam to a message by plain calculation, without state or window
 * calls.
 */
#include "AppMessageFilter.h"

#include "AppMessages.h"

UINT KeyFilterMessage(WPARAM virtualKey, bool ctrlHeld)
{
    // Without Ctrl only Delete is mapped; with Ctrl held, Delete falls to the default and gives 0.
    if (!ctrlHeld)
        return virtualKey == static_cast<WPARAM>(VK_DELETE) ? WM_KEY_DELETE : 0;
    switch (virtualKey) {
    case 'S': return WM_KEY_SAVE;
    case 'A': return WM_KEY_SELECT_ALL;
    case 'R': return WM_KEY_CTRL_R;
    case 'O': return WM_KEY_OPEN;
    case 'N': return WM_KEY_NEW;
    default: return 0;
    }
}

WheelScroll WheelScrollFor(WPARAM wheelWParam)
{
    const WORD keys = GET_KEYSTATE_WPARAM(wheelWParam);
    const bool sideways = (keys & (MK_SHIFT | MK_CONTROL)) != 0;
    const bool up = GET_WHEEL_DELTA_WPARAM(wheelWParam) > 0;
    return {sideways ? WM_HSCROLL : WM_VSCROLL, static_cast<WPARAM>(up ? SB_PAGEUP : SB_PAGEDOWN)};
}
