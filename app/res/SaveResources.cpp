// Templates of the save dialogs; joined to the program's tables by ProgramResources.
#include "res/ResourceTables.h"
#include "res/SaveResourceIds.h"

#include "ui/WinUser.h"

#include <iterator>

namespace {

// Lays out three dialogs as constant data: the chooser that offers the kinds of save, the ICS save
// itself and the save settings dialog with its picture button. Basic style bits are combined into
// one style per kind of control, the item arrays use them, and the dialog table ties each array to
// an id, a size and a title. The exported record passes on the dialogs and the two Save pictures.
// Several layouts are only a starting point, since dialog code hides, shows or moves controls
// afterwards.
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kGroup = 0x00020000; // WS_GROUP
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
// A group box is only a frame with a caption. It does not make radio buttons exclusive; the kGroup
// bits do that.
constexpr DWORD kGroupBox = 0x7; // BS_GROUPBOX
constexpr DWORD kAutoCheckBox = 0x3; // BS_AUTOCHECKBOX
// Each click moves on through unchecked, checked and indeterminate, so the handler of Select ALL
// Points must cope with the third state and not treat the box as a plain yes or no.
constexpr DWORD kAuto3State = 0x6; // BS_AUTO3STATE
constexpr DWORD kAutoRadio = 0x9; // BS_AUTORADIOBUTTON
// Report view shows rows under columns, and the template cannot define columns, so the dialog has
// to insert them before rows become visible.
constexpr DWORD kReport = 0x1; // LVS_REPORT
// Keeps the selected rows marked while another control, such as the file name edit, has the focus.
constexpr DWORD kShowSelAlways = 0x8; // LVS_SHOWSELALWAYS
// Makes the list virtual: it stores no row texts. The dialog must set the row count and answer the
// list's requests for display data, and must refresh the rows when its own data changes.
constexpr DWORD kOwnerData = 0x1000; // LVS_OWNERDATA
constexpr DWORD kAutoHScroll = 0x80; // ES_AUTOHSCROLL
// Used just for Save and Close of the settings dialog. The system draws nothing for such a button,
// so the dialog must paint it from a picture; the other dialogs here use plain buttons.
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW

// Comes to 0x80C800C0, without the visible bit and without a border that could be dragged to
// resize.
constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
// The hidden Block edits clear kVisible from this, so the bit must stay part of it for the mask to
// have a purpose.
constexpr DWORD kEdit = kVisible | kTabStop | kBorder | kAutoHScroll;
// The button kind is zero here, which means a plain push button. Adding kAutoCheckBox or
// kAuto3State turns it into a check box that can still be reached by Tab.
constexpr DWORD kButton = kVisible | kTabStop;
// The first button of a set adds kGroup and kTabStop. The settings dialog has two sets, the target
// and the sample brightness; without kGroup on Bright Sample, choosing it would clear the choice
// of target. The kGroup on Save closes the second set.
constexpr DWORD kRadio = kVisible | kAutoRadio;

// The Block row sits where the Round row is and starts hidden; a stream experiment shows it and
// moves everything from the Round row down by one row.
constexpr ui::DialogItemTemplate kIcsSaveItems[] = {
    {"Static", "Folder", IDC_STATIC, kVisible, 0, 7, 9, 30, 8},
    {"Edit", "", IDC_SAVE_FOLDER, kEdit, 0, 40, 7, 140, 13},
    {"Button", "...", IDC_SAVE_BROWSE, kButton, 0, 184, 7, 17, 13},
    {"Static", "Filename", IDC_STATIC, kVisible, 0, 7, 27, 30, 8},
    {"Edit", "", IDC_SAVE_FILENAME, kEdit, 0, 40, 25, 161, 13},
    {"Button", "Save time range", IDC_RANGE_GROUP, kVisible | kGroupBox, 0, 7, 43, 194, 117},
    {"Button", "All", IDC_RANGE_ALL, kRadio | kGroup | kTabStop, 0, 14, 55, 170, 10},
    {"Button", "One shot of current time", IDC_RANGE_ONE_SHOT, kRadio, 0, 14, 67, 170, 10},
    {"Button", "Neighbors of current time", IDC_RANGE_NEIGHBORS, kRadio, 0, 14, 79, 170, 10},
    {"Button", "Concatenate all marks", IDC_RANGE_MARKS, kRadio, 0, 14, 91, 170, 10},
    {"Button", "Input time range", IDC_RANGE_INPUT, kRadio, 0, 14, 103, 170, 10},
    {"Static", "Block", IDC_BLOCK_ROW_LABEL, kGroup, 0, 24, 120, 24, 8},
    {"Edit", "", IDC_BLOCK_FROM, kEdit & ~kVisible, 0, 50, 118, 50, 13},
    {"msctls_updown32", "Spin1", IDC_BLOCK_FROM_SPIN, 0, 0, 100, 118, 10, 13},
    {"Static", "to", IDC_BLOCK_TO_LABEL, 0, 0, 116, 120, 10, 8},
    {"Edit", "", IDC_BLOCK_TO, kEdit & ~kVisible, 0, 130, 118, 50, 13},
    {"msctls_updown32", "Spin1", IDC_BLOCK_TO_SPIN, 0, 0, 180, 118, 10, 13},
    {"Static", "Round", IDC_ROUND_ROW_LABEL, kVisible | kGroup, 0, 24, 120, 24, 8},
    {"Edit", "", IDC_ROUND_FROM, kEdit, 0, 50, 118, 50, 13},
    {"msctls_updown32", "Spin1", IDC_ROUND_FROM_SPIN, kVisible, 0, 100, 118, 10, 13},
    {"Static", "to", IDC_ROUND_TO_LABEL, kVisible, 0, 116, 120, 10, 8},
    {"Edit", "", IDC_ROUND_TO, kEdit, 0, 130, 118, 50, 13},
    {"msctls_updown32", "Spin1", IDC_ROUND_TO_SPIN, kVisible, 0, 180, 118, 10, 13},
    {"Static", "Time", IDC_TIME_ROW_LABEL, kVisible, 0, 24, 139, 24, 8},
    {"Edit", "", IDC_TIME_FROM, kEdit, 0, 50, 137, 60, 13},
    {"Static", "to", IDC_TIME_TO_LABEL, kVisible, 0, 116, 139, 10, 8},
    {"Edit", "", IDC_TIME_TO, kEdit, 0, 130, 137, 60, 13},
    {"Button", "Save points", IDC_SAVE_POINTS_GROUP, kVisible | kGroupBox, 0, 7, 164, 194, 162},
    {"Button", "Select ALL Points", IDC_SAVE_ALL_POINTS, kButton | kAuto3State | kGroup, 0, 14, 176, 150, 10},
    {"SysListView32", "", IDC_SAVE_POINT_LIST, kVisible | kTabStop | kBorder | kReport | kShowSelAlways | kOwnerData, 0,
     14, 190, 180, 100},
    {"Button", "Save tone curve processing parameter", IDC_SAVE_TONE_CURVE, kButton | kAutoCheckBox, 0, 14, 296, 180,
     10},
    {"Button", "Save ROI information", IDC_SAVE_ROI, kButton | kAutoCheckBox, 0, 14, 310, 180, 10},
    {"Button", "Save", IDC_SAVE_START, kButton, 0, 7, 334, 60, 15},
    {"Button", "Back", 2, kButton, 0, 74, 334, 60, 15},
    {"Button", "Cancel", 1, kButton, 0, 141, 334, 60, 15},
};

// Placed again in pixels by the dialog.
constexpr ui::DialogItemTemplate kSaveSettingsItems[] = {
    {"Static", "Objective", IDC_SETTINGS_OBJECTIVE_LABEL, kVisible, 0, 11, 8, 68, 16},
    {"Static", "", IDC_SETTINGS_OBJECTIVE, kVisible, 0, 79, 8, 93, 16},
    {"Static", "Filter", IDC_SETTINGS_FILTER_LABEL, kVisible, 0, 11, 24, 68, 16},
    {"Static", "", IDC_SETTINGS_FILTER, kVisible, 0, 79, 24, 93, 16},
    {"Static", "DIA", IDC_SETTINGS_LIGHT_LABEL, kVisible, 0, 11, 40, 68, 16},
    {"Static", "", IDC_SETTINGS_LIGHT, kVisible, 0, 79, 40, 93, 16},
    {"Static", "Exposure time", IDC_SETTINGS_EXPOSURE_LABEL, kVisible, 0, 11, 56, 68, 16},
    {"Static", "", IDC_SETTINGS_EXPOSURE, kVisible, 0, 79, 56, 93, 16},
    {"Static", "Gain", IDC_SETTINGS_GAIN_LABEL, kVisible, 0, 11, 72, 68, 16},
    {"Static", "", IDC_SETTINGS_GAIN, kVisible, 0, 79, 72, 93, 16},
    {"Static", "Resolution", IDC_SETTINGS_RESOLUTION_LABEL, kVisible, 0, 11, 88, 68, 16},
    {"Static", "", IDC_SETTINGS_RESOLUTION, kVisible, 0, 79, 88, 93, 16},
    {"Button", "Save into file", IDC_SETTINGS_TO_FILE, kRadio | kGroup | kTabStop, 0, 11, 104, 163, 16},
    {"Button", "Save as \"Simple Setting\" for", IDC_SETTINGS_TO_SIMPLE, kRadio, 0, 11, 125, 163, 16},
    {"Button", "Bright Sample", IDC_SETTINGS_BRIGHT, kRadio | kGroup | kTabStop, 0, 33, 141, 140, 16},
    {"Button", "Middle Sample", IDC_SETTINGS_MIDDLE, kRadio, 0, 33, 157, 140, 16},
    {"Button", "Dark Sample", IDC_SETTINGS_DARK, kRadio, 0, 33, 173, 140, 16},
    {"Button", "Save", 1, kVisible | kTabStop | kOwnerDraw | kGroup, 0, 5, 200, 77, 21},
    {"Button", "Close", 2, kVisible | kTabStop | kOwnerDraw, 0, 92, 200, 77, 21},
};

// One button a row; the first edition hides the manual-stack row and moves the three below it up.
constexpr ui::DialogItemTemplate kSaveImageItems[] = {
    {"Button", "Save as... (Olvanis QX format)", IDC_CHOOSER_ICS, kButton | kGroup, 0, 7, 4, 172, 20},
    {"Button", "Export to MAN file", IDC_CHOOSER_MAN, kButton, 0, 7, 28, 172, 20},
    {"Button", "Export images and data (Single point)", IDC_CHOOSER_SINGLE, kButton, 0, 7, 52, 172, 20},
    {"Button", "Export images and data (Multi points)", IDC_CHOOSER_MULTI, kButton, 0, 7, 76, 172, 20},
    {"Button", "Export large images (Multi points)", IDC_CHOOSER_LARGE, kButton, 0, 7, 100, 172, 20},
    {"Button", "Cancel", 2, kButton, 0, 7, 124, 172, 20},
};

// Sizes are in dialog units. The ICS dialog has its last row ending at 334 + 15 = 349 of 356, so
// moving the rows down by 19 for the Block row, to 368, requires a taller window. There id 1 is
// Cancel and id 2 is Back, whereas in the settings dialog id 1 is Save and id 2 is Close, so
// results must be read dialog by dialog.
const ui::DialogTemplate kSaveDialogs[] = {
    {IDD_SAVE_IMAGE, kDialogStyle, 0, 0, 0, 186, 148, "Save image", "MS Sans Serif", 8, kSaveImageItems,
     std::size(kSaveImageItems)},
    {IDD_ICS_SAVE, kDialogStyle, 0, 0, 0, 208, 356, "Save into format", "MS Sans Serif", 8, kIcsSaveItems,
     std::size(kIcsSaveItems)},
    {IDD_SAVE_SETTINGS, kDialogStyle, 0, 0, 0, 179, 229, "Save settings", "MS Sans Serif", 8, kSaveSettingsItems,
     std::size(kSaveSettingsItems)},
};

constexpr COLORREF kInk = RGB(255, 255, 255);
// RGB puts red in the lowest byte, so this is 0x005A8C46 when seen as a number.
constexpr COLORREF kSaveFace = RGB(70, 140, 90);

// The save picture of the save settings dialog, a wide button as its Close beside it.
const ui::BitmapTemplate kSaveBitmaps[] = {
    {IDB_SAVE_SETTINGS, 116, 32, ui::Glyph::Text, ui::BitmapState::Normal, ui::BitmapShape::Rounded, kSaveFace, kInk,
     "Save"},
    {IDB_SAVE_SETTINGS_PRESSED, 116, 32, ui::Glyph::Text, ui::BitmapState::Pressed, ui::BitmapShape::Rounded, kSaveFace,
     kInk, "Save"},
};

} // namespace

// Gets its external linkage from the declaration in ResourceTables.h. It holds pointers into the
// tables above, which live as long as the program, so whoever joins the parts need not copy or
// free them.
const ResourcePart kSaveResources = {kSaveDialogs, std::size(kSaveDialogs), kSaveBitmaps, std::size(kSaveBitmaps)};
