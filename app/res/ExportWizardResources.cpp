// Templates of the export wizards; joined to the program's tables by ProgramResources.
#include "res/ExportWizardResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/WinUser.h"

#include <iterator>

namespace {

constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;
// Radio buttons clear one another up to the next control with this bit, even across edits and
// labels in between. The control after a radio set therefore has to carry it too.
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
constexpr DWORD kDropDownList = 0x3; // CBS_DROPDOWNLIST
// Clicks step through unchecked, checked and indeterminate in turn. A click can thus leave the box
// indeterminate, and the code that reads it has to be ready for the third state.
constexpr DWORD kAuto3State = 0x6; // BS_AUTO3STATE
constexpr DWORD kReport = 0x1; // LVS_REPORT
constexpr DWORD kShowSelAlways = 0x8; // LVS_SHOWSELALWAYS
// The list stores no rows of its own: the dialog sets the item count and supplies the texts when
// the list asks with LVN_GETDISPINFO. The style has to be given when the list is created.
constexpr DWORD kOwnerData = 0x1000; // LVS_OWNERDATA

// Without kVisible, a dialog created modeless stays hidden until it is shown explicitly.
constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
// Contains kVisible, so an edit that starts hidden takes it out again with kEdit & ~kVisible, as
// those of the Block row do.
constexpr DWORD kEdit = kVisible | kTabStop | kBorder | kAutoHScroll;
constexpr DWORD kButton = kVisible | kTabStop;
// Has no tab stop; the first button of a set adds kGroup and kTabStop, and the arrow keys reach
// the others.
constexpr DWORD kRadio = kVisible | kAutoRadio;
constexpr DWORD kCheck = kButton | kAutoCheckBox;
// The user can pick only from the list, not type. The height given with such a combo box includes
// the dropped list, which is why it is far larger than the visible field.
constexpr DWORD kList = kVisible | kDropDownList | kVScroll | kTabStop;

// The time-range rows of the first pages, `y` the top of the group box. The Block row sits where
// the Round row is and starts hidden.
#define TEVOK_TIME_RANGE_ITEMS(y)                                                                       \
    {"Button", "Save time range", IDC_RANGE_GROUP, kVisible | kGroupBox, 0, 7, (y), 194, 117},          \
        {"Button", "All", IDC_RANGE_ALL, kRadio | kGroup | kTabStop, 0, 14, (y) + 12, 170, 10},         \
        {"Button", "One shot of current time", IDC_RANGE_ONE_SHOT, kRadio, 0, 14, (y) + 24, 170, 10},   \
        {"Button", "Neighbors of current time", IDC_RANGE_NEIGHBORS, kRadio, 0, 14, (y) + 36, 170, 10}, \
        {"Button", "Concatenate all marks", IDC_RANGE_MARKS, kRadio, 0, 14, (y) + 48, 170, 10},         \
        {"Button", "Input time range", IDC_RANGE_INPUT, kRadio, 0, 14, (y) + 60, 170, 10},              \
        {"Static", "Block", IDC_BLOCK_ROW_LABEL, kGroup, 0, 24, (y) + 77, 24, 8},                       \
        {"Edit", "", IDC_BLOCK_FROM, kEdit & ~kVisible, 0, 50, (y) + 75, 50, 13},                       \
        {"msctls_updown32", "Spin1", IDC_BLOCK_FROM_SPIN, 0, 0, 100, (y) + 75, 10, 13},                 \
        {"Static", "to", IDC_BLOCK_TO_LABEL, 0, 0, 116, (y) + 77, 10, 8},                               \
        {"Edit", "", IDC_BLOCK_TO, kEdit & ~kVisible, 0, 130, (y) + 75, 50, 13},                        \
        {"msctls_updown32", "Spin1", IDC_BLOCK_TO_SPIN, 0, 0, 180, (y) + 75, 10, 13},                   \
        {"Static", "Round", IDC_ROUND_ROW_LABEL, kVisible | kGroup, 0, 24, (y) + 77, 24, 8},            \
        {"Edit", "", IDC_ROUND_FROM, kEdit, 0, 50, (y) + 75, 50, 13},                                   \
        {"msctls_updown32", "Spin1", IDC_ROUND_FROM_SPIN, kVisible, 0, 100, (y) + 75, 10, 13},          \
        {"Static", "to", IDC_ROUND_TO_LABEL, kVisible, 0, 116, (y) + 77, 10, 8},                        \
        {"Edit", "", IDC_ROUND_TO, kEdit, 0, 130, (y) + 75, 50, 13},                                    \
        {"msctls_updown32", "Spin1", IDC_ROUND_TO_SPIN, kVisible, 0, 180, (y) + 75, 10, 13},            \
        {"Static", "Time", IDC_TIME_ROW_LABEL, kVisible, 0, 24, (y) + 96, 24, 8},                       \
        {"Edit", "", IDC_TIME_FROM, kEdit, 0, 50, (y) + 94, 60, 13},                                    \
        {"Static", "to", IDC_TIME_TO_LABEL, kVisible, 0, 116, (y) + 96, 10, 8},                         \
    {                                                                                                   \
        "Edit", "", IDC_TIME_TO, kEdit, 0, 130, (y) + 94, 60, 13                                        \
    }

// The channel checks with their pseudo-colour options, `y` the top of the group box.
#define TEVOK_CHANNEL_ITEMS(y)                                                               \
    {"Button", "Save channel", IDC_CHANNEL_GROUP, kVisible | kGroupBox, 0, 7, (y), 194, 70}, \
        {"Button", "Ph", IDC_CHANNEL_PH, kCheck | kGroup, 0, 14, (y) + 12, 60, 10},          \
        {"Button", "Fl1", IDC_CHANNEL_FL1, kCheck, 0, 14, (y) + 26, 60, 10},                 \
        {"Static", "(", IDC_PSEUDO_FL1_LABEL, kVisible, 0, 78, (y) + 27, 6, 8},              \
        {"Button", "use pseudo color )", IDC_PSEUDO_FL1, kCheck, 0, 86, (y) + 26, 100, 10},  \
        {"Button", "Fl2", IDC_CHANNEL_FL2, kCheck, 0, 14, (y) + 40, 60, 10},                 \
        {"Static", "(", IDC_PSEUDO_FL2_LABEL, kVisible, 0, 78, (y) + 41, 6, 8},              \
        {"Button", "use pseudo color )", IDC_PSEUDO_FL2, kCheck, 0, 86, (y) + 40, 100, 10},  \
    {                                                                                        \
        "Button", "Multi ch", IDC_CHANNEL_MULTI, kCheck, 0, 14, (y) + 54, 60, 10             \
    }

// These blocks are macros because an array's initializer can't take in the elements of another
// array. The last entry has no comma after it, so the place of use must add one. The ids differ
// from those of the save pages: here 1 is "finish", 2 is "Back" and 1046 is "Next". Esc arrives as
// command 2 and so acts as "Back".
#define TEVOK_WIZARD_BUTTONS(y)                                               \
    {"Button", "Next", IDC_WIZARD_NEXT, kButton | kGroup, 0, 7, (y), 60, 15}, \
        {"Button", "Back", 2, kButton, 0, 74, (y), 60, 15},                   \
    {                                                                         \
        "Button", "finish", 1, kButton, 0, 141, (y), 60, 15                   \
    }

// The blocks are stacked by their fixed heights of 117 and 70 units: the time range runs from 25
// to 142, the channels from 146 to 216, the three data check boxes follow from 222 at 14 unit
// steps, and the buttons stand at 268. A row added to a macro moves nothing below it, so the
// offsets here and the dialog height of 290 must be changed by hand, and likewise in the other two
// first pages.
constexpr ui::DialogItemTemplate kExportSingleItems[] = {
    {"Static", "Export images and data of", IDC_STATIC, kVisible, 0, 7, 9, 90, 8},
    {"ComboBox", "", IDC_SINGLE_POINT, kList, 0, 98, 7, 103, 120},
    TEVOK_TIME_RANGE_ITEMS(25),
    TEVOK_CHANNEL_ITEMS(146),
    {"Button", "Intensity data", IDC_TABLE_INTENSITY, kCheck | kGroup, 0, 14, 222, 120, 10},
    {"Button", "Time-lapse-log", IDC_TABLE_LOG, kCheck, 0, 14, 236, 120, 10},
    {"Button", "Mark comment", IDC_TABLE_MARK, kCheck, 0, 14, 250, 120, 10},
    TEVOK_WIZARD_BUTTONS(268),
};

// The user can still select and copy the text, and code can still set it.
constexpr DWORD kReadOnly = 0x800; // ES_READONLY

// The rate edit and its read-only twin share one rectangle, with the twin hidden; show one and
// hide the other when changing between them. The up-down controls have no buddy style, so the
// template does not tie them to the edits beside them. The log and mark names show ".csv" as a
// label outside the edit, whereas the intensity name has a format list. On this page command 1 is
// "Cancel" and 2 is "Back", so 1 must not be taken as acceptance; saving comes only from
// IDC_EXPORT_SAVE.
constexpr ui::DialogItemTemplate kSaveSingleItems[] = {
    {"Static", "Folder", IDC_STATIC, kVisible, 0, 7, 9, 30, 8},
    {"Edit", "", IDC_EXPORT_FOLDER, kEdit, 0, 40, 7, 160, 13},
    {"Button", "...", IDC_EXPORT_BROWSE, kButton, 0, 204, 7, 19, 13},
    {"Static", "Format", IDC_STATIC, kVisible, 0, 7, 27, 30, 8},
    {"ComboBox", "", IDC_EXPORT_FORMAT, kList, 0, 40, 25, 183, 100},
    {"Static", "For Ph", IDC_STATIC, kVisible, 0, 7, 45, 50, 8},
    {"Edit", "", IDC_NAME_PH, kEdit, 0, 60, 43, 163, 13},
    {"Static", "For Fl1", IDC_NAME_FL1_LABEL, kVisible, 0, 7, 61, 50, 8},
    {"Edit", "", IDC_NAME_FL1, kEdit, 0, 60, 59, 163, 13},
    {"Static", "For Fl2", IDC_NAME_FL2_LABEL, kVisible, 0, 7, 77, 50, 8},
    {"Edit", "", IDC_NAME_FL2, kEdit, 0, 60, 75, 163, 13},
    {"Static", "For Multi ch", IDC_STATIC, kVisible, 0, 7, 93, 50, 8},
    {"Edit", "", IDC_NAME_MULTI, kEdit, 0, 60, 91, 163, 13},
    {"Button", "Save Intensity data", IDC_INTENSITY_GROUP, kVisible | kGroupBox, 0, 7, 109, 216, 32},
    {"ComboBox", "", IDC_INTENSITY_FORMAT, kList, 0, 14, 121, 40, 60},
    {"Static", "Filename", IDC_STATIC, kVisible, 0, 60, 123, 34, 8},
    {"Edit", "", IDC_NAME_INTENSITY, kEdit, 0, 96, 121, 120, 13},
    {"Button", "Time-lapse-log", IDC_STATIC, kVisible | kGroupBox, 0, 7, 145, 216, 28},
    {"Static", "Filename", IDC_STATIC, kVisible, 0, 14, 158, 34, 8},
    {"Edit", "", IDC_NAME_LOG, kEdit, 0, 50, 156, 146, 13},
    {"Static", ".csv", IDC_STATIC, kVisible, 0, 199, 158, 18, 8},
    {"Button", "Mark comment", IDC_STATIC, kVisible | kGroupBox, 0, 7, 177, 216, 28},
    {"Static", "Filename", IDC_STATIC, kVisible, 0, 14, 190, 34, 8},
    {"Edit", "", IDC_NAME_MARK, kEdit, 0, 50, 188, 146, 13},
    {"Static", ".csv", IDC_STATIC, kVisible, 0, 199, 190, 18, 8},
    {"Button", "AVI settings", IDC_AVI_GROUP, kVisible | kGroupBox, 0, 7, 209, 216, 60},
    {"Button", "Interval Time", IDC_AVI_BY_RATE, kRadio | kGroup | kTabStop, 0, 14, 222, 62, 10},
    {"Edit", "", IDC_AVI_RATE, kEdit, 0, 80, 220, 40, 13},
    {"Edit", "", IDC_AVI_RATE_TEXT, (kEdit & ~kVisible) | kReadOnly, 0, 80, 220, 40, 13},
    {"msctls_updown32", "Spin1", IDC_AVI_RATE_SPIN, kVisible, 0, 121, 220, 10, 13},
    {"Static", "fps", IDC_AVI_RATE_LABEL, kVisible, 0, 135, 222, 20, 8},
    {"Button", "Total Time", IDC_AVI_BY_TOTAL, kRadio, 0, 14, 238, 62, 10},
    {"Edit", "", IDC_AVI_TOTAL, kEdit, 0, 80, 236, 40, 13},
    {"msctls_updown32", "Spin1", IDC_AVI_TOTAL_SPIN, kVisible, 0, 121, 236, 10, 13},
    {"Static", "sec", IDC_AVI_TOTAL_LABEL, kVisible, 0, 135, 238, 20, 8},
    {"Button", "Frequency every", IDC_AVI_FREQUENCY_ON, kCheck | kGroup, 0, 14, 254, 70, 10},
    {"Edit", "", IDC_AVI_FREQUENCY, kEdit, 0, 86, 252, 24, 13},
    {"Static", "frames", IDC_AVI_FREQUENCY_LABEL, kVisible, 0, 114, 254, 30, 8},
    {"Button", "Save z-stack images", IDC_Z_SAVE, kCheck | kGroup, 0, 7, 275, 120, 10},
    {"Button", "According focus setting", IDC_Z_BY_FOCUS, kRadio | kGroup | kTabStop, 0, 14, 289, 120, 10},
    {"Button", "According range setting", IDC_Z_BY_RANGE, kRadio, 0, 14, 303, 120, 10},
    {"Static", "From", IDC_Z_FROM_LABEL, kVisible, 0, 24, 319, 20, 8},
    {"ComboBox", "", IDC_Z_FROM, kList, 0, 46, 317, 60, 100},
    {"Static", "To", IDC_Z_TO_LABEL, kVisible, 0, 114, 319, 12, 8},
    {"ComboBox", "", IDC_Z_TO, kList, 0, 128, 317, 60, 100},
    {"Button", "Advanced settings...", IDC_EXPORT_ADVANCED, kButton | kGroup, 0, 7, 337, 90, 15},
    {"Button", "Save", IDC_EXPORT_SAVE, kButton | kGroup, 0, 7, 359, 60, 15},
    {"Button", "Back", 2, kButton, 0, 85, 359, 60, 15},
    {"Button", "Cancel", 1, kButton, 0, 163, 359, 60, 15},
};
// From the AVI box down this is the single-point page moved up by 144 units: the box goes from 209
// to 65, the z-stack check from 275 to 131, the buttons from 359 to 215 and the dialog height from
// 381 to 237. Make a change to these blocks in both arrays and keep the distance. The command ids
// also match, with 1 as "Cancel" and 2 as "Back".
constexpr ui::DialogItemTemplate kSaveMultiItems[] = {
    {"Static", "Folder", IDC_STATIC, kVisible, 0, 7, 9, 30, 8},
    {"Edit", "", IDC_EXPORT_FOLDER, kEdit, 0, 40, 7, 160, 13},
    {"Button", "...", IDC_EXPORT_BROWSE, kButton, 0, 204, 7, 19, 13},
    {"Static", "Format", IDC_STATIC, kVisible, 0, 7, 27, 30, 8},
    {"ComboBox", "", IDC_EXPORT_FORMAT, kList, 0, 40, 25, 183, 100},
    {"Static", "Filename", IDC_STATIC, kVisible, 0, 7, 45, 50, 8},
    {"Edit", "", IDC_MULTI_BASE_NAME, kEdit, 0, 60, 43, 163, 13},
    {"Button", "AVI settings", IDC_AVI_GROUP, kVisible | kGroupBox, 0, 7, 65, 216, 60},
    {"Button", "Interval Time", IDC_AVI_BY_RATE, kRadio | kGroup | kTabStop, 0, 14, 78, 62, 10},
    {"Edit", "", IDC_AVI_RATE, kEdit, 0, 80, 76, 40, 13},
    {"Edit", "", IDC_AVI_RATE_TEXT, (kEdit & ~kVisible) | kReadOnly, 0, 80, 76, 40, 13},
    {"msctls_updown32", "Spin1", IDC_AVI_RATE_SPIN, kVisible, 0, 121, 76, 10, 13},
    {"Static", "fps", IDC_AVI_RATE_LABEL, kVisible, 0, 135, 78, 20, 8},
    {"Button", "Total Time", IDC_AVI_BY_TOTAL, kRadio, 0, 14, 94, 62, 10},
    {"Edit", "", IDC_AVI_TOTAL, kEdit, 0, 80, 92, 40, 13},
    {"msctls_updown32", "Spin1", IDC_AVI_TOTAL_SPIN, kVisible, 0, 121, 92, 10, 13},
    {"Static", "sec", IDC_AVI_TOTAL_LABEL, kVisible, 0, 135, 94, 20, 8},
    {"Button", "Frequency every", IDC_AVI_FREQUENCY_ON, kCheck | kGroup, 0, 14, 110, 70, 10},
    {"Edit", "", IDC_AVI_FREQUENCY, kEdit, 0, 86, 108, 24, 13},
    {"Static", "frames", IDC_AVI_FREQUENCY_LABEL, kVisible, 0, 114, 110, 30, 8},
    {"Button", "Save z-stack images", IDC_Z_SAVE, kCheck | kGroup, 0, 7, 131, 120, 10},
    {"Button", "According focus setting", IDC_Z_BY_FOCUS, kRadio | kGroup | kTabStop, 0, 14, 145, 120, 10},
    {"Button", "According range setting", IDC_Z_BY_RANGE, kRadio, 0, 14, 159, 120, 10},
    {"Static", "From", IDC_Z_FROM_LABEL, kVisible, 0, 24, 175, 20, 8},
    {"ComboBox", "", IDC_Z_FROM, kList, 0, 46, 173, 60, 100},
    {"Static", "To", IDC_Z_TO_LABEL, kVisible, 0, 114, 175, 12, 8},
    {"ComboBox", "", IDC_Z_TO, kList, 0, 128, 173, 60, 100},
    {"Button", "Advanced settings...", IDC_EXPORT_ADVANCED, kButton | kGroup, 0, 7, 193, 90, 15},
    {"Button", "Save", IDC_EXPORT_SAVE, kButton | kGroup, 0, 7, 215, 60, 15},
    {"Button", "Back", 2, kButton, 0, 85, 215, 60, 15},
    {"Button", "Cancel", 1, kButton, 0, 163, 215, 60, 15},

};

// The list lacks LVS_SINGLESEL, so several points can be selected at once, and the three-state box
// above it can show a partial selection. The list's group ends at 7 + 130 = 137 and the time range
// starts 4 units below at 141, ending at 258; the channels run from 262 to 332 and the buttons
// stand at 338.
constexpr ui::DialogItemTemplate kExportMultiItems[] = {
    {"Button", "Select export data", IDC_MULTI_GROUP, kVisible | kGroupBox, 0, 7, 7, 194, 130},
    {"Button", "Select ALL Points", IDC_MULTI_ALL_POINTS, kButton | kAuto3State | kGroup, 0, 14, 19, 150, 10},
    {"SysListView32", "", IDC_MULTI_POINT_LIST, kVisible | kTabStop | kBorder | kReport | kShowSelAlways | kOwnerData,
     0, 14, 33, 180, 98},
    TEVOK_TIME_RANGE_ITEMS(141),
    TEVOK_CHANNEL_ITEMS(262),
    TEVOK_WIZARD_BUTTONS(338),
};

// Unlike kDropDownList, this kind also lets the user type, so the font name and size may be texts
// that are not in the list and have to be checked when read.
constexpr DWORD kDropDown = 0x2; // CBS_DROPDOWN
// The dialog has to paint the button on WM_DRAWITEM; the colour button has no caption and shows
// nothing otherwise.
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW

// The four text groups pair a check box with a corner list 16 units apart, and their ids are
// counted up from IDC_ADV_USE1 and IDC_ADV_POS1 in the same order: "Round information" is the
// fourth, with 1095 and 1129. The double ampersand shows as a single one; a lone one would
// underline the next character as a shortcut key. The font script list is created hidden and
// disabled, so code has to both show and enable it before it can be used.
constexpr ui::DialogItemTemplate kSaveAdvancedItems[] = {
    {"Button", "Apply tone curve processing", IDC_ADV_TONE, kCheck | kGroup, 0, 7, 7, 186, 10},
    {"Button", "Write current ROI into images", IDC_ADV_ROI, kCheck, 0, 7, 21, 186, 10},
    {"Button", "Add ratio color bar (only ratio image)", IDC_ADV_COLOR_BAR, kCheck, 0, 7, 35, 186, 10},
    {"Button", "Overlay text", IDC_ADV_OVERLAY, kCheck, 0, 7, 49, 186, 10},
    {"Button", "Observation settings", IDC_ADV_USE1, kCheck, 0, 17, 65, 100, 10},
    {"ComboBox", "", IDC_ADV_POS1, kList, 0, 120, 63, 73, 80},
    {"Button", "Scale && User Mark", IDC_ADV_USE1 + 1, kCheck, 0, 17, 81, 100, 10},
    {"ComboBox", "", IDC_ADV_POS1 + 1, kList, 0, 120, 79, 73, 80},
    {"Button", "Cell name etc...", IDC_ADV_USE1 + 2, kCheck, 0, 17, 97, 100, 10},
    {"ComboBox", "", IDC_ADV_POS1 + 2, kList, 0, 120, 95, 73, 80},
    {"Button", "Round information", IDC_ADV_USE1 + 3, kCheck, 0, 17, 113, 100, 10},
    {"ComboBox", "", IDC_ADV_POS1 + 3, kList, 0, 120, 111, 73, 80},
    {"Button", "Use font setting", IDC_ADV_USE_FONT, kCheck | kGroup, 0, 7, 135, 186, 10},
    {"Static", "Name", IDC_STATIC, kVisible, 0, 17, 152, 30, 8},
    {"ComboBox", "", IDC_ADV_FONT_NAME, kVisible | kDropDown | kVScroll | kTabStop | kAutoHScroll, 0, 50, 150, 143,
     120},
    {"Static", "Size", IDC_STATIC, kVisible, 0, 17, 170, 30, 8},
    {"ComboBox", "", IDC_ADV_FONT_SIZE, kVisible | kDropDown | kVScroll | kTabStop, 0, 50, 168, 50, 120},
    {"ComboBox", "", IDC_ADV_FONT_SCRIPT, kDropDownList | kVScroll | 0x08000000, 0, 110, 168, 83, 80},
    {"Static", "Color", IDC_STATIC, kVisible, 0, 17, 188, 30, 8},
    {"Button", "", IDC_ADV_COLOR, kVisible | kTabStop | kOwnerDraw, 0, 50, 186, 50, 14},
    {"Button", "Set Default", IDC_ADV_DEFAULT, kButton, 0, 7, 212, 80, 15},
    {"Button", "OK", 1, kButton | kGroup, 0, 7, 283, 60, 15},
    {"Button", "Cancel", 2, kButton, 0, 133, 283, 60, 15},
};

// The target, order, grid size and preview take the place of the point list, and the preview ends
// at 37 + 68 = 105. The time range then starts at 111, the channels at 111 + 117 + 4 = 232 and the
// buttons at 232 + 70 + 6 = 308, which leaves 7 units below them in the 330 unit dialog.
constexpr ui::DialogItemTemplate kExportLargeItems[] = {
    {"Static", "Target", IDC_LARGE_TARGET_LABEL, kVisible, 0, 7, 9, 30, 8},
    {"ComboBox", "", IDC_LARGE_TARGET, kList, 0, 40, 7, 161, 120},
    {"Static", "Order", IDC_LARGE_ORDER_LABEL, kVisible, 0, 7, 27, 30, 8},
    {"ComboBox", "", IDC_LARGE_ORDER, kList, 0, 40, 25, 50, 80},
    {"Static", "X", IDC_LARGE_COLUMNS_LABEL, kVisible, 0, 7, 45, 10, 8},
    {"ComboBox", "", IDC_LARGE_COLUMNS, kList, 0, 18, 43, 36, 120},
    {"Static", "Y", IDC_LARGE_ROWS_LABEL, kVisible, 0, 58, 45, 10, 8},
    {"ComboBox", "", IDC_LARGE_ROWS, kList, 0, 69, 43, 36, 120},
    {"Static", "Preview", IDC_LARGE_PREVIEW_LABEL, kVisible, 0, 111, 27, 40, 8},
    {"Static", "", IDC_LARGE_PREVIEW, kVisible | kBorder, 0, 111, 37, 90, 68},
    TEVOK_TIME_RANGE_ITEMS(111),
    TEVOK_CHANNEL_ITEMS(232),
    TEVOK_WIZARD_BUTTONS(308),
};

// These templates name "MS Sans Serif", and dialog units are measured from the font, so a
// different face or size would rescale the pages. The item count is taken from the same array as
// the pointer; when an entry is copied, change both names, or the count will belong to another
// page. The three first pages share a width of 208 units and the two save pages one of 230, which
// the fixed x positions in the blocks rely on.
const ui::DialogTemplate kExportWizardDialogs[] = {
    {IDD_EXPORT_LARGE, kDialogStyle, 0, 0, 0, 208, 330, "Export large images (Multi points)", "MS Sans Serif", 8,
     kExportLargeItems, std::size(kExportLargeItems)},
    {IDD_EXPORT_MULTI, kDialogStyle, 0, 0, 0, 208, 360, "Export images and data (Multi points)", "MS Sans Serif", 8,
     kExportMultiItems, std::size(kExportMultiItems)},
    {IDD_SAVE_MULTI, kDialogStyle, 0, 0, 0, 230, 237, "Save images (Multi points)", "MS Sans Serif", 8, kSaveMultiItems,
     std::size(kSaveMultiItems)},
    {IDD_SAVE_ADVANCED, kDialogStyle, 0, 0, 0, 200, 304, "Save images (Advanced settings)", "MS Sans Serif", 8,
     kSaveAdvancedItems, std::size(kSaveAdvancedItems)},
    {IDD_SAVE_SINGLE, kDialogStyle, 0, 0, 0, 230, 381, "Save images (Single point)", "MS Sans Serif", 8,
     kSaveSingleItems, std::size(kSaveSingleItems)},
    {IDD_EXPORT_SINGLE, kDialogStyle, 0, 0, 0, 208, 290, "Export images and data (Single point)", "MS Sans Serif", 8,
     kExportSingleItems, std::size(kExportSingleItems)},
};

} // namespace

// Gives the table's address and length and leaves the second table empty, since the wizards add
// templates only. The items are reached through pointers, so the arrays above must keep static
// storage for as long as this object is used.
const ResourcePart kExportWizardResources = {kExportWizardDialogs, std::size(kExportWizardDialogs), nullptr, 0};
