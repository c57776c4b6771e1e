// Templates and pictures of the small dialogs and windows: saturation alert, ratio setting, device
// and error information, preferences, print choice and the start-up pictures; joined to the
// program's tables by ProgramResources.
#include "res/DialogResourceIds.h"
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW
constexpr DWORD kGroupBox = 0x7; // BS_GROUPBOX
constexpr DWORD kEtchedFrame = 0x12; // SS_ETCHEDFRAME
constexpr DWORD kDropDownList = 0x3; // CBS_DROPDOWNLIST
constexpr DWORD kReport = 0x1; // LVS_REPORT
constexpr DWORD kSingleSel = 0x4; // LVS_SINGLESEL
constexpr DWORD kShowSelAlways = 0x8; // LVS_SHOWSELALWAYS
constexpr DWORD kAutoHScroll = 0x80; // ES_AUTOHSCROLL

constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
constexpr DWORD kEdit = kVisible | kTabStop | kBorder | kAutoHScroll;
constexpr DWORD kPictureButton = kVisible | kTabStop | kOwnerDraw;

// Placed again in pixels by the dialog; the template gives ids, kinds and texts.
constexpr ui::DialogItemTemplate kSaturationItems[] = {
    {"SysListView32", "", IDC_SATURATION_LIST, kVisible | kTabStop | kBorder | kReport | kSingleSel | kShowSelAlways, 0,
     5, 5, 340, 140},
    {"Button", "Close", 1, kPictureButton, 0, 135, 153, 77, 21},
};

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

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_SATURATION_ALERT, kDialogStyle, 0, 0, 0, 351, 182, "Saturation Alert", "MS Shell Dlg", 8, kSaturationItems,
     std::size(kSaturationItems)},
    {IDD_RATIO_SETTING, kDialogStyle, 0, 0, 0, 435, 303, "Ratio Setting", "MS Shell Dlg", 8, kRatioItems,
     std::size(kRatioItems)},
};

} // namespace

const ResourcePart kDialogResources = {kDialogs, std::size(kDialogs), nullptr, 0};
