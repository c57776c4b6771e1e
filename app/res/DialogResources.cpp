// Templates of the small dialogs and windows: saturation alert, ratio setting, device
// and error information, preferences and print choice; joined to the program's tables by
// ProgramResources.
#include "res/DialogResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/WinUser.h"

#include <iterator>

namespace {

// The low 16 bits of a style are read according to the window class, so a constant from this list
// fits only the class it is meant for. 0x80 is DS_MODALFRAME on a dialog but ES_AUTOHSCROLL on an
// edit, and 0x3 is CBS_DROPDOWNLIST on a combo box but BS_AUTOCHECKBOX on a button.
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
// Button kinds are numbers held in the low four bits, not flags, so a button takes one of them at
// a time. Joining kAutoCheckBox and kAutoRadio, for instance, gives 0x3 | 0x9 = 0xB, which is
// kOwnerDraw.
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW
constexpr DWORD kGroupBox = 0x7; // BS_GROUPBOX
constexpr DWORD kEtchedFrame = 0x12; // SS_ETCHEDFRAME
constexpr DWORD kDropDownList = 0x3; // CBS_DROPDOWNLIST
constexpr DWORD kReport = 0x1; // LVS_REPORT
constexpr DWORD kSingleSel = 0x4; // LVS_SINGLESEL
constexpr DWORD kShowSelAlways = 0x8; // LVS_SHOWSELALWAYS
constexpr DWORD kAutoHScroll = 0x80; // ES_AUTOHSCROLL

// Starts a group that runs in template order up to the next control with this bit. Arrow keys and
// the automatic clearing of radio buttons stay inside the group.
constexpr DWORD kGroup = 0x00020000; // WS_GROUP
constexpr DWORD kDisabled = 0x08000000;
constexpr DWORD kAutoCheckBox = 0x3; // BS_AUTOCHECKBOX
constexpr DWORD kAutoRadio = 0x9; // BS_AUTORADIOBUTTON
constexpr DWORD kDefPushButton = 0x1; // BS_DEFPUSHBUTTON
// Hides the header row only. A report list still shows no rows until columns have been inserted.
constexpr DWORD kNoColumnHeader = 0x4000; // LVS_NOCOLUMNHEADER

// Leaves out kVisible: a dialog made modeless from such a template stays hidden until it is shown
// explicitly. DS_SETFONT is what makes the system use the font named in the template.
constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
constexpr DWORD kEdit = kVisible | kTabStop | kBorder | kAutoHScroll;
// With BS_OWNERDRAW the system paints nothing, not even the caption. The dialog has to draw the
// button when it gets WM_DRAWITEM.
constexpr DWORD kPictureButton = kVisible | kTabStop | kOwnerDraw;

// Placed again in pixels by the dialog; the template gives ids, kinds and texts.
constexpr ui::DialogItemTemplate kSaturationItems[] = {
    {"SysListView32", "", IDC_SATURATION_LIST, kVisible | kTabStop | kBorder | kReport | kSingleSel | kShowSelAlways, 0,
     5, 5, 340, 140},
    {"Button", "Close", 1, kPictureButton, 0, 135, 153, 77, 21},
};

// The FL2 half of the threshold box repeats the FL1 half 211 units to the right: name, frame and
// edit go from x = 10 to x = 221, while the slider goes from 60 to 270. Move both halves together.
// The 64 units of the combo box's height cover its dropped list, not just the closed field.
constexpr ui::DialogItemTemplate kRatioItems[] = {
    {"Static", "Ratio Channel", IDC_RATIO_CHANNEL_LABEL, kVisible, 0, 10, 8, 56, 16},
    {"ComboBox", "", IDC_RATIO_DIRECTION, kVisible | kTabStop | kVScroll | kDropDownList, 0, 72, 8, 75, 64},
    {"Static", "Ratio Range", IDC_RATIO_RANGE_LABEL, kVisible, 0, 10, 28, 56, 16},
    {"Edit", "", IDC_RATIO_LOWER, kEdit, 0, 72, 28, 75, 16},
    {"Static", "-", IDC_RATIO_DASH, kVisible, 0, 149, 28, 16, 16},
    {"Edit", "", IDC_RATIO_UPPER, kEdit, 0, 168, 28, 75, 16},
    {"Button", "Fit", IDC_RATIO_FIT, kVisible | kTabStop, 0, 248, 28, 40, 16},
    {"Button", "Background Threshold", IDC_RATIO_THRESHOLD_GROUP, kVisible | kGroupBox, 0, 5, 53, 424, 212},
    {"Static", "FL1", IDC_RATIO_FL1_NAME, kVisible, 0, 10, 66, 43, 16},
    {"Static", "FL2", IDC_RATIO_FL2_NAME, kVisible, 0, 221, 66, 43, 16},
    {"Static", "", IDC_RATIO_FL1_FRAME, kVisible | kEtchedFrame, 0, 10, 82, 203, 152},
    {"Static", "", IDC_RATIO_FL2_FRAME, kVisible | kEtchedFrame, 0, 221, 82, 203, 152},
    {"Edit", "", IDC_RATIO_FL1_THRESHOLD, kEdit, 0, 10, 239, 47, 16},
    {"msctls_trackbar32", "", IDC_RATIO_FL1_SLIDER, kVisible | kTabStop, 0, 60, 239, 153, 16},
    {"Edit", "", IDC_RATIO_FL2_THRESHOLD, kEdit, 0, 221, 239, 47, 16},
    {"msctls_trackbar32", "", IDC_RATIO_FL2_SLIDER, kVisible | kTabStop, 0, 270, 239, 153, 16},
    {"Button", "OK", 1, kPictureButton, 0, 72, 274, 77, 21},
    {"Button", "Cancel", 2, kPictureButton, 0, 283, 274, 77, 21},
};

// The list covers the full 303 by 208 units of its dialog, so a change of size belongs in both
// places. There is no button: Esc and the caption's close box reach the dialog as command 2
// (IDCANCEL), although no control has that id.
constexpr ui::DialogItemTemplate kDeviceInfoItems[] = {
    {"SysListView32", "", IDC_DEVICE_LIST,
     kVisible | kTabStop | kBorder | kReport | kSingleSel | kShowSelAlways | kNoColumnHeader, 0, 0, 0, 303, 208},
};

// One row every 16 units: a small check box with its text in a label to its right.
constexpr DWORD kBit = kVisible | kAutoCheckBox | kDisabled;
// Disabled boxes ignore the user but can still be checked from code. A group with n rows is 14 +
// 16 * n units high and the next one starts 4 units below: three rows give 62, so the second group
// begins at 4 + 62 + 4 = 70; its seven rows give 126, so the third begins at 200. The box ids
// follow no sequence, so a row can't be worked out from its id. Box 1065 and its label are created
// hidden, with their row kept free; show or hide the two together.
constexpr ui::DialogItemTemplate kErrorItems[] = {
    {"Button", "Error (Status=0x00)", IDC_ERROR_GROUP, kVisible | kGroupBox, 0, 4, 4, 176, 62},
    {"Button", "", 1080, kBit, 0, 12, 18, 10, 10},
    {"Static", "Initialize error", IDC_STATIC, kVisible, 0, 26, 19, 150, 10},
    {"Button", "", 1063, kBit, 0, 12, 34, 10, 10},
    {"Static", "Temperature controller communication error", IDC_STATIC, kVisible, 0, 26, 35, 150, 10},
    {"Button", "", 1098, kBit, 0, 12, 50, 10, 10},
    {"Static", "Internal shutter error", IDC_STATIC, kVisible, 0, 26, 51, 150, 10},
    {"Button", "Initialize error (Status=0x00)", IDC_INIT_ERROR_GROUP, kVisible | kGroupBox, 0, 4, 70, 176, 126},
    {"Button", "", 1103, kBit, 0, 12, 84, 10, 10},
    {"Static", "X motor error", IDC_STATIC, kVisible, 0, 26, 85, 150, 10},
    {"Button", "", 1104, kBit, 0, 12, 100, 10, 10},
    {"Static", "Y motor error", IDC_STATIC, kVisible, 0, 26, 101, 150, 10},
    {"Button", "", 1105, kBit, 0, 12, 116, 10, 10},
    {"Static", "Z motor error", IDC_STATIC, kVisible, 0, 26, 117, 150, 10},
    {"Button", "", 1085, kBit, 0, 12, 132, 10, 10},
    {"Static", "Objective motor error", IDC_STATIC, kVisible, 0, 26, 133, 150, 10},
    {"Button", "", 1071, kBit, 0, 12, 148, 10, 10},
    {"Static", "Filter cassette motor error", IDC_STATIC, kVisible, 0, 26, 149, 150, 10},
    {"Button", "", 1099, kBit, 0, 12, 164, 10, 10},
    {"Static", "Internal shutter error", IDC_STATIC, kVisible, 0, 26, 165, 150, 10},
    {"Button", "", 1065, kAutoCheckBox | kDisabled, 0, 12, 180, 10, 10},
    {"Static", "OV-QX-MC MOT error", IDC_FOUR_REAM_ERROR_LABEL, 0, 0, 26, 181, 150, 10},
    {"Button", "Running error (Status=0x00)", IDC_RUN_ERROR_GROUP, kVisible | kGroupBox, 0, 4, 200, 176, 94},
    {"Button", "", 1070, kBit, 0, 12, 214, 10, 10},
    {"Static", "FAN motor error", IDC_STATIC, kVisible, 0, 26, 215, 150, 10},
    {"Button", "", 1077, kBit, 0, 12, 230, 10, 10},
    {"Static", "Heater error", IDC_STATIC, kVisible, 0, 26, 231, 150, 10},
    {"Button", "", 1100, kBit, 0, 12, 246, 10, 10},
    {"Static", "Temperature control error", IDC_STATIC, kVisible, 0, 26, 247, 150, 10},
    {"Button", "", 1078, kBit, 0, 12, 262, 10, 10},
    {"Static", "I2C bus error", IDC_STATIC, kVisible, 0, 26, 263, 150, 10},
    {"Button", "", 1083, kBit, 0, 12, 278, 10, 10},
    {"Static", "Mechanical block sensor error", IDC_STATIC, kVisible, 0, 26, 279, 150, 10},
};

// Each radio pair starts a group and the control after it starts the next, so that a pair is
// exchanged as one choice.
constexpr DWORD kCheck = kVisible | kTabStop | kAutoCheckBox;
// Has no tab stop of its own. The first button of a pair adds kTabStop and kGroup, and the arrow
// keys lead to the second.
constexpr DWORD kRadio = kVisible | kAutoRadio;
// The AF mode check box and the dish type row take the same place: the box spans x = 12 to 87 at y
// = 148, while the "Type" label starts at 12 and "Normal" at 76 on that line. The template creates
// both visible, so showing one choice means hiding the other. Controls are created in this order,
// which is also the tab order; an entry put inside a radio pair with kGroup set would split the
// pair.
constexpr ui::DialogItemTemplate kPreferencesItems[] = {
    {"Button", "General", IDC_STATIC, kVisible | kGroupBox, 0, 4, 4, 212, 68},
    {"Button", "Data input when capture image saved", IDC_PREF_DATA_INPUT, kCheck | kGroup, 0, 12, 20, 196, 11},
    {"Button", "Explorer launches when image capture", IDC_PREF_EXPLORER_CAPTURE, kCheck, 0, 12, 36, 196, 11},
    {"Button", "Explorer launches when file export", IDC_PREF_EXPLORER_EXPORT, kCheck, 0, 12, 52, 196, 11},
    {"Button", "Viewing", IDC_STATIC, kVisible | kGroupBox | kGroup, 0, 4, 76, 212, 52},
    {"Static", "Exposure Time", IDC_STATIC, kVisible, 0, 12, 93, 60, 10},
    {"Button", "msec", IDC_PREF_UNIT_MSEC, kRadio | kTabStop | kGroup, 0, 76, 92, 50, 11},
    {"Button", "Fractional", IDC_PREF_UNIT_FRACTIONAL, kRadio, 0, 150, 92, 60, 11},
    {"Static", "EPI Lamp", IDC_STATIC, kVisible | kGroup, 0, 12, 109, 60, 10},
    {"Button", "Transmission rate", IDC_PREF_EPI_TRANSMISSION, kRadio | kTabStop | kGroup, 0, 76, 108, 72, 11},
    {"Button", "Position", IDC_PREF_EPI_POSITION, kRadio, 0, 150, 108, 60, 11},
    {"Button", "Dish", IDC_PREF_DISH_GROUP, kVisible | kGroupBox | kGroup, 0, 4, 132, 212, 52},
    {"Static", "Type", IDC_PREF_DISH_TYPE_LABEL, kVisible, 0, 12, 149, 60, 10},
    {"Button", "Normal", IDC_PREF_DISH_NORMAL, kRadio | kTabStop | kGroup, 0, 76, 148, 58, 11},
    {"Button", "Ro-V4", IDC_PREF_DISH_DIVIDED, kRadio, 0, 150, 148, 60, 11},
    {"Button", "Enable AF Mode", IDC_PREF_AF_MODE, kCheck | kGroup, 0, 12, 148, 75, 11},
    {"Button", "Launch as Mark window mode", IDC_PREF_MARK_WINDOW, kCheck, 0, 12, 164, 120, 11},
    {"Button", "Temperature controller", IDC_PREF_HEATER_GROUP, kVisible | kGroupBox | kGroup, 0, 4, 188, 212, 39},
    {"Static", "Heater", IDC_PREF_HEATER_LABEL, kVisible, 0, 12, 205, 60, 10},
    {"Button", "ON", IDC_PREF_HEATER_ON, kRadio | kTabStop | kGroup, 0, 76, 204, 58, 11},
    {"Button", "OFF", IDC_PREF_HEATER_OFF, kRadio, 0, 150, 204, 60, 11},
    {"Button", "OK", 1, kVisible | kTabStop | kDefPushButton | kGroup, 0, 108, 244, 48, 16},
    {"Button", "Cancel", 2, kVisible | kTabStop, 0, 164, 244, 48, 16},
};

// The check boxes have consecutive ids, 817 to 821, in the order shown and 16 units apart. "Print"
// is the default button, so Enter sends command 1 unless another button has the focus, and Esc
// sends 2.
constexpr ui::DialogItemTemplate kPrintItems[] = {
    {"Static", "Select channel", IDC_STATIC, kVisible, 0, 8, 6, 100, 10},
    {"Button", "Ph", 817, kCheck, 0, 16, 20, 92, 16},
    {"Button", "Fluo1", 818, kCheck, 0, 16, 36, 92, 16},
    {"Button", "Fluo2", 819, kCheck, 0, 16, 52, 92, 16},
    {"Button", "Multi ch", 820, kCheck, 0, 16, 68, 92, 16},
    {"Button", "Intensity Graph", 821, kCheck, 0, 16, 84, 92, 16},
    {"Button", "Print", 1, kVisible | kTabStop | kDefPushButton, 0, 8, 108, 46, 14},
    {"Button", "Cancel", 2, kVisible | kTabStop, 0, 62, 108, 46, 14},
};

// An entry points at its item array instead of holding the items, so the arrays need static
// storage, which they have at namespace scope. Taking the count with std::size from the same array
// keeps it right when controls are added or removed. Positions and sizes are in dialog units,
// which scale with the font: changing "MS Shell Dlg" or the 8 points resizes the whole layout.
constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_SATURATION_ALERT, kDialogStyle, 0, 0, 0, 351, 182, "Saturation Alert", "MS Shell Dlg", 8, kSaturationItems,
     std::size(kSaturationItems)},
    {IDD_RATIO_SETTING, kDialogStyle, 0, 0, 0, 435, 303, "Ratio Setting", "MS Shell Dlg", 8, kRatioItems,
     std::size(kRatioItems)},
    {IDD_DEVICE_INFO, kDialogStyle, 0, 0, 0, 303, 208, "Device information", "MS Shell Dlg", 8, kDeviceInfoItems,
     std::size(kDeviceInfoItems)},
    {IDD_ERROR_INFO, kDialogStyle, 0, 0, 0, 184, 309, "Error information", "MS Shell Dlg", 8, kErrorItems,
     std::size(kErrorItems)},
    {IDD_PREFERENCES, kDialogStyle, 0, 0, 0, 219, 273, "Preferences", "MS Shell Dlg", 8, kPreferencesItems,
     std::size(kPreferencesItems)},
    {IDD_PRINT_CHANNEL, kDialogStyle, 0, 0, 0, 116, 129, "Print", "MS Shell Dlg", 8, kPrintItems,
     std::size(kPrintItems)},
};

} // namespace

// The second table and its count are empty because this part brings dialog templates only. A const
// object at namespace scope is local to its source file unless an extern declaration comes first,
// so the header that declares it must stay included.
const ResourcePart kDialogResources = {kDialogs, std::size(kDialogs), nullptr, 0};
