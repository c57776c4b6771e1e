/*
 * Holds the templates of the main window and of the status message window as constant tables. An
 * entry of the exported table carries a dialog's id, style, size, caption and font and points at
 * an item array, from which the controls are created in order. The exported count goes with the
 * table, since code that sees only an extern array can't measure it. Both item arrays use the same
 * message label id, which works because control ids need to be unique only within one dialog.
 */
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Window, dialog and control styles used by the templates (the platform's values).
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
// Has the same value as kGroup below: on a captioned window the bit means a minimize box, on a
// control the start of a group.
constexpr DWORD kMinimizeBox = 0x00020000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kModalFrame = 0x80;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kPushButton = 0x0;
constexpr DWORD kAutoRadio = 0x9;
// Makes a radio button look like a push button that stays pressed while selected. The four mode
// buttons use it, and as only the first has kGroup they exclude one another.
constexpr DWORD kPushLike = 0x1000;
constexpr DWORD kGroup = 0x00020000;
constexpr DWORD kStaticCenter = 0x1;
constexpr DWORD kStaticBitmap = 0xE;
// On a bitmap static this centres the picture without stretching it; on a text static it centres a
// single line vertically.
constexpr DWORD kCenterImage = 0x200;

// The main window: its controls are made and placed by the main window's code in pixels; the
// template gives their ids and kinds.
constexpr ui::DialogItemTemplate kMainItems[] = {
    {"Button", "Live observation", IDC_MODE_LIVE, kVisible | kTabStop | kGroup | kAutoRadio | kPushLike, 0, 9, 8, 123,
     40},
    {"Button", "New time-lapse setting", IDC_MODE_SETTING, kVisible | kTabStop | kAutoRadio | kPushLike, 0, 135, 8, 123,
     40},
    {"Button", "Time-lapse images <in process>", IDC_MODE_IN_PROCESS, kVisible | kTabStop | kAutoRadio | kPushLike, 0,
     261, 8, 123, 40},
    {"Button", "Time-lapse images <Acquired>", IDC_MODE_ACQUIRED, kVisible | kTabStop | kAutoRadio | kPushLike, 0, 387,
     8, 123, 40},
    {"Button", "...", IDC_OPEN, kVisible | kTabStop | kPushButton, 0, 523, 15, 32, 20},
    {"Static", "", IDC_PANEL_FRAME, kVisible | kStaticBitmap | kCenterImage, 0, 5, 50, 712, 580},
    {"Static", "", IDC_MESSAGE_LABEL, kStaticCenter, 0, 540, 15, 180, 20},
    // The 25 hidden statics the parameter watchers subclass.
    {"Static", "", 1444, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1418, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1416, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1470, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1501, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1400, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1468, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1419, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1461, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1441, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1449, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1425, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1422, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1508, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1480, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1527, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1405, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1421, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1473, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1460, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1533, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1532, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1531, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1479, 0, 0, 0, 0, 1, 1},
    {"Static", "", 1476, 0, 0, 0, 0, 1, 1},
};

// The status message window: one centred line on the whole dialog.
constexpr ui::DialogItemTemplate kStatusItems[] = {
    {"Static", "", IDC_MESSAGE_LABEL, kVisible | kStaticCenter | kCenterImage, 0, 0, 0, 240, 120},
};

} // namespace

// The status window is a child without kVisible, so it needs a parent and stays hidden until it is
// shown.
const ui::DialogTemplate kDialogTemplates[] = {
    {IDD_TEVOK_DIALOG, kPopup | kCaption | kSysMenu | kMinimizeBox | kModalFrame | kSetFont, 0, 0, 0, 728, 641,
     "Olvanis QX", "MS Shell Dlg", 8, kMainItems, std::size(kMainItems)},
    {IDD_STATUS_MESSAGE, kChild | kSetFont, 0, 0, 0, 240, 120, "", "MS Shell Dlg", 8, kStatusItems,
     std::size(kStatusItems)},
};
const std::size_t kDialogTemplateCount = std::size(kDialogTemplates);
