// Templates of the tone-curve, three-channel tone-curve and intensity screening dialogs; joined to
// the program's tables by ProgramResources. The dialogs place their controls again in pixels.
#include "res/EditorResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/WinUser.h"

#include <iterator>

namespace {

constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
// A button kind, not a flag to be added to kAutoCheckBox: the low four bits hold one number.
constexpr DWORD kOwnerDraw = 0xB; // BS_OWNERDRAW
constexpr DWORD kAutoCheckBox = 0x3; // BS_AUTOCHECKBOX
constexpr DWORD kCentre = 0x1; // SS_CENTER

constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
// The dialog must paint these buttons itself on WM_DRAWITEM; their captions are not drawn by the
// system.
constexpr DWORD kPictureButton = kVisible | kTabStop | kOwnerDraw;

// The histogram ends at 277 + 205 = 482, beyond the template's width of 415, so the dialog's own
// pixel placement decides the layout and not these numbers. Esc sends command 2, the id of
// "Close".
constexpr ui::DialogItemTemplate kToneCurveItems[] = {
    {"Button", "Enable tone curve", IDC_EDITOR_ENABLE, kVisible | kTabStop | kAutoCheckBox, 0, 340, 4, 140, 12},
    {"Static", "", IDC_TONE_PREVIEW, kVisible, 0, 5, 20, 267, 200},
    {"Static", "", IDC_TONE_HISTOGRAM, kVisible, 0, 277, 20, 205, 200},
    {"Button", "Change", 1, kPictureButton, 0, 98, 228, 77, 21},
    {"Button", "Close", 2, kPictureButton, 0, 307, 228, 77, 21},
};

// Has the same rectangles and button ids as the tone-curve items; only the check box text and the
// two picture areas' ids differ.
constexpr ui::DialogItemTemplate kScreeningItems[] = {
    {"Button", "Enable Screening", IDC_EDITOR_ENABLE, kVisible | kTabStop | kAutoCheckBox, 0, 340, 4, 140, 12},
    {"Static", "", IDC_SCREENING_PREVIEW, kVisible, 0, 5, 20, 267, 200},
    {"Static", "", IDC_SCREENING_GRAPH, kVisible, 0, 277, 20, 205, 200},
    {"Button", "Change", 1, kPictureButton, 0, 98, 228, 77, 21},
    {"Button", "Close", 2, kPictureButton, 0, 307, 228, 77, 21},
};

// A channel has its button above its preview and its curve to the right: the Ph preview ends at 5
// + 213 = 218 and its curve starts at 219. FL2 repeats Ph 200 units lower. The composite sits
// below the FL1 preview and has no curve, which leaves room for the buttons.
constexpr ui::DialogItemTemplate kChannelToneCurveItems[] = {
    {"Button", "Ph", IDC_MIX_PH_BUTTON, kPictureButton, 0, 5, 5, 60, 20},
    {"Button", "FL1", IDC_MIX_FL1_BUTTON, kPictureButton, 0, 428, 5, 60, 20},
    {"Button", "FL2", IDC_MIX_FL2_BUTTON, kPictureButton, 0, 5, 205, 60, 20},
    {"Static", "", IDC_MIX_PH_PREVIEW, kVisible, 0, 5, 26, 213, 160},
    {"Static", "", IDC_MIX_FL1_PREVIEW, kVisible, 0, 428, 26, 213, 160},
    {"Static", "", IDC_MIX_FL2_PREVIEW, kVisible, 0, 5, 226, 213, 160},
    {"Static", "", IDC_MIX_COMPOSITE, kVisible, 0, 428, 226, 213, 160},
    {"Static", "", IDC_MIX_PH_CURVE, kVisible, 0, 219, 0, 205, 200},
    {"Static", "", IDC_MIX_FL1_CURVE, kVisible, 0, 641, 0, 205, 200},
    {"Static", "", IDC_MIX_FL2_CURVE, kVisible, 0, 219, 200, 205, 200},
    {"Static", "", IDC_MIX_STATUS, kVisible | kCentre, 0, 428, 213, 213, 8},
    {"Button", "Change", 1, kPictureButton, 0, 763, 348, 77, 21},
    {"Button", "Close", 2, kPictureButton, 0, 763, 374, 77, 21},
};

// Two of the dialogs have the same caption, so tell them apart by id and not by title.
constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_TONE_CURVE, kDialogStyle, 0, 0, 0, 415, 259, "Tone curve correction", "MS Shell Dlg", 8, kToneCurveItems,
     std::size(kToneCurveItems)},
    {IDD_INTENSITY_SCREENING, kDialogStyle, 0, 0, 0, 415, 259, "Intensity screening", "MS Shell Dlg", 8,
     kScreeningItems, std::size(kScreeningItems)},
    {IDD_CHANNEL_TONE_CURVE, kDialogStyle, 0, 0, 0, 849, 400, "Tone curve correction", "MS Shell Dlg", 8,
     kChannelToneCurveItems, std::size(kChannelToneCurveItems)},
};

} // namespace

// Exports templates only; the second table is left empty.
const ResourcePart kEditorResources = {kDialogs, std::size(kDialogs), nullptr, 0};
