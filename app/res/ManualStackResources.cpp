// The manual-stack export's template; joined to the program's tables by ProgramResources.
#include "res/ManualStackResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/WinUser.h"

#include <iterator>

namespace {

// Lays out the manual-stack export dialog as constant data: a point list, the shared time-range
// block, the channel check boxes and the target folder and file name. Basic style bits are
// combined into one style per kind of control, the item rows use those, and a single dialog
// template refers to the rows. The exported record passes that template on without pictures. Both
// the Block and the Round rows exist from the start in the same place, with only Round visible, so
// the dialog code switches between layouts by showing and moving controls.
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;
// On a top-level window this same bit means a minimise box, so it belongs in control styles and
// not in kDialogStyle.
constexpr DWORD kGroup = 0x00020000; // WS_GROUP
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
constexpr DWORD kGroupBox = 0x7; // BS_GROUPBOX
constexpr DWORD kAutoCheckBox = 0x3; // BS_AUTOCHECKBOX
constexpr DWORD kAutoRadio = 0x9; // BS_AUTORADIOBUTTON
constexpr DWORD kAutoHScroll = 0x80; // ES_AUTOHSCROLL
// Equal to kAutoCheckBox in value but read by a combo box, where it allows choosing from the list
// without typing.
constexpr DWORD kDropDownList = 0x3; // CBS_DROPDOWNLIST

constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
// Comes to 0x10810080. The Block edits use it with kVisible masked off, 0x00810080, so they keep
// border and tab stop for when they are shown.
constexpr DWORD kEdit = kVisible | kTabStop | kBorder | kAutoHScroll;
constexpr DWORD kButton = kVisible | kTabStop;
// Has no tab stop, because a radio group needs one entry point: the All row adds kTabStop and
// kGroup, and the arrow keys move on from there. The next kGroup, on the Block label, ends the
// group.
constexpr DWORD kRadio = kVisible | kAutoRadio;
constexpr DWORD kCheck = kButton | kAutoCheckBox;
constexpr DWORD kList = kVisible | kDropDownList | kVScroll | kTabStop;

// The Block row sits where the Round row is and starts hidden; a stream experiment shows it and
// moves everything from the Round row down by one row.
constexpr ui::DialogItemTemplate kManExportItems[] = {
    {"Static", "Export images and data of", IDC_STATIC, kVisible, 0, 7, 9, 90, 8},
    {"ComboBox", "", IDC_MAN_POINT, kList, 0, 98, 7, 103, 120},
    {"Button", "Save time range", IDC_RANGE_GROUP, kVisible | kGroupBox, 0, 7, 25, 194, 117},
    {"Button", "All", IDC_RANGE_ALL, kRadio | kGroup | kTabStop, 0, 14, 37, 170, 10},
    {"Button", "One shot of current time", IDC_RANGE_ONE_SHOT, kRadio, 0, 14, 49, 170, 10},
    {"Button", "Neighbors of current time", IDC_RANGE_NEIGHBORS, kRadio, 0, 14, 61, 170, 10},
    {"Button", "Concatenate all marks", IDC_RANGE_MARKS, kRadio, 0, 14, 73, 170, 10},
    {"Button", "Input time range", IDC_RANGE_INPUT, kRadio, 0, 14, 85, 170, 10},
    {"Static", "Block", IDC_BLOCK_ROW_LABEL, kGroup, 0, 24, 102, 24, 8},
    {"Edit", "", IDC_BLOCK_FROM, kEdit & ~kVisible, 0, 50, 100, 50, 13},
    {"msctls_updown32", "Spin1", IDC_BLOCK_FROM_SPIN, 0, 0, 100, 100, 10, 13},
    {"Static", "to", IDC_BLOCK_TO_LABEL, 0, 0, 116, 102, 10, 8},
    {"Edit", "", IDC_BLOCK_TO, kEdit & ~kVisible, 0, 130, 100, 50, 13},
    {"msctls_updown32", "Spin1", IDC_BLOCK_TO_SPIN, 0, 0, 180, 100, 10, 13},
    {"Static", "Round", IDC_ROUND_ROW_LABEL, kVisible | kGroup, 0, 24, 102, 24, 8},
    {"Edit", "", IDC_ROUND_FROM, kEdit, 0, 50, 100, 50, 13},
    {"msctls_updown32", "Spin1", IDC_ROUND_FROM_SPIN, kVisible, 0, 100, 100, 10, 13},
    {"Static", "to", IDC_ROUND_TO_LABEL, kVisible, 0, 116, 102, 10, 8},
    {"Edit", "", IDC_ROUND_TO, kEdit, 0, 130, 100, 50, 13},
    {"msctls_updown32", "Spin1", IDC_ROUND_TO_SPIN, kVisible, 0, 180, 100, 10, 13},
    {"Static", "Time", IDC_TIME_ROW_LABEL, kVisible, 0, 24, 121, 24, 8},
    {"Edit", "", IDC_TIME_FROM, kEdit, 0, 50, 119, 60, 13},
    {"Static", "to", IDC_TIME_TO_LABEL, kVisible, 0, 116, 121, 10, 8},
    {"Edit", "", IDC_TIME_TO, kEdit, 0, 130, 119, 60, 13},
    {"Button", "Save channel", IDC_MAN_CHANNEL_GROUP, kVisible | kGroupBox, 0, 7, 146, 194, 54},
    {"Button", "Ph", IDC_MAN_PH, kCheck | kGroup, 0, 14, 158, 60, 10},
    {"Button", "Fl1", IDC_MAN_FL1, kCheck, 0, 14, 172, 60, 10},
    {"Button", "Fl2", IDC_MAN_FL2, kCheck, 0, 14, 186, 60, 10},
    {"Static", "Folder", IDC_STATIC, kVisible | kGroup, 0, 7, 208, 30, 8},
    {"Edit", "", IDC_MAN_FOLDER, kEdit, 0, 40, 206, 140, 13},
    {"Button", "...", IDC_MAN_BROWSE, kButton, 0, 184, 206, 17, 13},
    {"Static", "Filename", IDC_STATIC, kVisible, 0, 7, 226, 32, 8},
    {"Edit", "", IDC_MAN_FILENAME, kEdit, 0, 40, 224, 140, 13},
    {"Static", ".man", IDC_STATIC, kVisible, 0, 184, 226, 17, 8},
    {"Button", "Save", IDC_MAN_SAVE, kButton | kGroup, 0, 7, 244, 60, 15},
    {"Button", "Back", 2, kButton, 0, 74, 244, 60, 15},
    {"Button", "Cancel", 1, kButton, 0, 141, 244, 60, 15},
};

// The bottom buttons end at 244 + 15 = 259, leaving 7 of the 266 units. Showing the Block row
// shifts the rest down by about 19 units, to 278, so the window has to grow as well. Id 2 is Back
// and id 1 is Cancel here, while Save has an id of its own; a handler must not read 1 as OK.
const ui::DialogTemplate kManExportDialogs[] = {
    {IDD_MAN_EXPORT, kDialogStyle, 0, 0, 0, 208, 266, "Export to MAN file", "MS Sans Serif", 8, kManExportItems,
     std::size(kManExportItems)},
};

} // namespace

// The buttons are drawn by the system, so there are no pictures. A null table must keep a count of
// zero.
const ResourcePart kManualStackResources = {kManExportDialogs, std::size(kManExportDialogs), nullptr, 0};
