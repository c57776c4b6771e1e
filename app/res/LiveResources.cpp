// The live panel's template and tool pictures, and the templates of the filter, colour, gain and
// superpose dialogs with their OK and Cancel pictures; joined to the program's tables by
// ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Describes the live panel, five small settings dialogs and their button pictures as constant
// tables, so the data is fixed at compile time and nothing here runs at start-up. Item arrays list
// the controls of a dialog, the dialog table points at those arrays with their counts, and the
// picture table is filled through two small constexpr helpers. One exported record then hands both
// tables to the code that joins the parts. Controls and pictures are linked by number alone: the
// rows hold no reference from an owner-drawn button to its bitmap, so the window code has to pair
// them.
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kVScroll = 0x00200000;
// In Win32 the low style bits mean different things for each window class. Here 0x40 is the
// set-font bit of a dialog but also the horizontal scroll bit of a combo box (kAutoScroll), so
// these constants must not be swapped between classes even where the numbers match.
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80;
// The button kind is a number in the low four bits, not a separate flag, so a row may carry just
// one kind. Joining 0xB with kAutoCheckBox (0x3) gives 0xB again, and the check box behaviour
// would silently vanish.
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kAutoCheckBox = 0x3;
constexpr DWORD kComboDropDown = 0x2;
constexpr DWORD kAutoScroll = 0x40; // CBS_AUTOHSCROLL
// The edit control needs 0x80 for this where the combo box needs 0x40. In an edit control 0x40
// would mean vertical scrolling instead.
constexpr DWORD kEditAutoScroll = 0x80; // ES_AUTOHSCROLL
constexpr DWORD kUpDownArrowKeys = 0x20;
// Alignment takes effect only once the spinner has a buddy window. No row sets the automatic buddy
// bit, so standing next to an edit in the table does not pair the two; the dialog code has to do
// it.
constexpr DWORD kUpDownAlignRight = 0x4;

// Comes to 0x80C800C0. The visible bit is left out, so a dialog created without a modal loop stays
// hidden until it is shown explicitly.
constexpr DWORD kDialogStyle = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;

// Placed again in pixels by the panel at initialisation; the template gives ids, kinds and texts.
constexpr ui::DialogItemTemplate kLiveItems[] = {
    {"Static", "", 1227, kVisible, 0, 5, 4, 533, 369},
    {"Button", "", 1005, kVisible | kTabStop | kOwnerDraw, 0, 5, 377, 20, 20},
    {"Button", "", 1034, kVisible | kTabStop | kOwnerDraw, 0, 37, 377, 20, 20},
    {"Button", "", 1032, kVisible | kTabStop | kOwnerDraw, 0, 70, 377, 20, 20},
    {"Button", "", 1307, kVisible | kTabStop | kOwnerDraw, 0, 135, 377, 20, 20},
    {"Button", "", 1047, kVisible | kTabStop | kOwnerDraw, 0, 168, 377, 20, 20},
    {"Button", "", 1303, kVisible | kTabStop | kOwnerDraw, 0, 201, 377, 20, 20},
    {"Static", "", 1228, kVisible, 0, 392, 377, 85, 22},
    {"Button", "", 1004, kVisible | kTabStop | kOwnerDraw, 0, 481, 377, 20, 20},
    {"Button", "", 1008, kVisible | kTabStop | kOwnerDraw, 0, 513, 377, 20, 20},
};

// The spinner starts where the edit ends: 37 + 103 = 140, with the same top and height, so the two
// must be moved or resized together. Ids 1 and 2 are the standard OK and Cancel commands, which
// the Win32 dialog manager also sends for Enter and Escape.
constexpr ui::DialogItemTemplate kDetailedGainItems[] = {
    {"Edit", "", 1150, kVisible | kTabStop | kEditAutoScroll, 0, 37, 15, 103, 15},
    {"msctls_updown32", "", 1359, kVisible | kUpDownArrowKeys | kUpDownAlignRight, 0, 140, 15, 11, 15},
    {"Button", "OK", 1, kVisible | kTabStop | kOwnerDraw, 0, 8, 44, 60, 18},
    {"Button", "Cancel", 2, kVisible | kTabStop | kOwnerDraw, 0, 97, 44, 60, 18},
};

// The two filter editors share their controls; the dialogs place them by their own tables.
constexpr ui::DialogItemTemplate kFilterItems[] = {
    {"Static", "Filter", 1430, kVisible, 0, 15, 12, 45, 10},
    {"Static", "", 1429, kVisible, 0, 63, 12, 106, 10},
    {"Static", "Name", 1472, kVisible, 0, 15, 29, 45, 10},
    {"ComboBox", "", 1118, kVisible | kTabStop | kVScroll | kComboDropDown | kAutoScroll, 0, 63, 29, 106, 80},
    {"Static", "EX/DM/BA", 1529, kVisible, 0, 15, 45, 45, 10},
    {"Edit", "", 1154, kVisible | kTabStop | kEditAutoScroll, 0, 63, 45, 28, 14},
    {"msctls_updown32", "", 1362, kVisible | kUpDownArrowKeys, 0, 91, 45, 8, 14},
    {"Edit", "", 1149, kVisible | kTabStop | kEditAutoScroll, 0, 101, 45, 28, 14},
    {"msctls_updown32", "", 1358, kVisible | kUpDownArrowKeys, 0, 129, 45, 8, 14},
    {"Edit", "", 1144, kVisible | kTabStop | kEditAutoScroll, 0, 139, 45, 28, 14},
    {"msctls_updown32", "", 1356, kVisible | kUpDownArrowKeys, 0, 167, 45, 8, 14},
    {"Static", "Color", 1407, kVisible, 0, 15, 64, 45, 10},
    {"Button", "", 1268, kVisible | kTabStop | kOwnerDraw, 0, 63, 64, 27, 15},
    {"Button", "", 1269, kVisible | kTabStop | kOwnerDraw, 0, 101, 64, 27, 15},
    {"Button", "", 1270, kVisible | kTabStop | kOwnerDraw, 0, 139, 64, 27, 15},
    {"Button", "Use the custom color to overlap the image. ", 1064, kVisible | kTabStop | kAutoCheckBox, 0, 13, 99, 180,
     10},
    {"Button", "", 1013, kVisible | kTabStop | kOwnerDraw, 0, 63, 111, 106, 15},
    {"Button", "OK", 1, kVisible | kTabStop | kOwnerDraw, 0, 13, 138, 60, 18},
    {"Button", "Cancel", 2, kVisible | kTabStop | kOwnerDraw, 0, 108, 138, 60, 18},
};

// The label 1407 and the buttons 1268 to 1270 reuse the ids of the filter dialogs, with 1271 added
// as a fourth. That works because a control id has to be unique only within its own dialog; a
// handler must look the control up in the right window.
constexpr ui::DialogItemTemplate kAssignmentColorItems[] = {
    {"Static", "Color", 1407, kVisible, 0, 13, 12, 40, 15},
    {"Button", "", 1268, kVisible | kTabStop | kOwnerDraw, 0, 59, 12, 16, 15},
    {"Button", "", 1269, kVisible | kTabStop | kOwnerDraw, 0, 83, 12, 16, 15},
    {"Button", "", 1270, kVisible | kTabStop | kOwnerDraw, 0, 108, 12, 16, 15},
    {"Button", "", 1271, kVisible | kTabStop | kOwnerDraw, 0, 132, 12, 16, 15},
    {"Button", "OK", 1, kVisible | kTabStop | kOwnerDraw, 0, 13, 40, 60, 18},
    {"Button", "Cancel", 2, kVisible | kTabStop | kOwnerDraw, 0, 108, 40, 60, 18},
};

// The edit ends at 81 + 40 = 121 and the spinner starts at 122, leaving a gap of one unit, unlike
// the gain dialog where they touch.
constexpr ui::DialogItemTemplate kSuperposeItems[] = {
    {"Static", "Percent", 1483, kVisible, 0, 36, 20, 44, 10},
    {"Edit", "", 1170, kVisible | kTabStop | kEditAutoScroll, 0, 81, 20, 40, 14},
    {"msctls_updown32", "", 1365, kVisible | kUpDownArrowKeys, 0, 122, 20, 11, 14},
    {"Static", "%", 1482, kVisible, 0, 136, 20, 10, 10},
    {"Button", "OK", 1, kVisible | kTabStop | kOwnerDraw, 0, 13, 54, 60, 18},
    {"Button", "Cancel", 2, kVisible | kTabStop | kOwnerDraw, 0, 108, 54, 60, 18},
};

// Positions and sizes are dialog units scaled by the 8 point font, not pixels, so changing the
// font resizes the windows. Dialogs 216 and 217 point at the same item array and differ only in id
// and height, 169 against 155, so an edit to kFilterItems reaches both. The live panel 219 is a
// child window without the visible bit and has to be shown by its owner. Counts come from
// std::size and follow the arrays when rows are added.
constexpr ui::DialogTemplate kLiveDialogs[] = {
    {219, kChild | kSetFont, 0, 0, 0, 543, 400, "", "MS Shell Dlg", 8, kLiveItems, std::size(kLiveItems)},
    {205, kDialogStyle, 0, 0, 0, 187, 71, "Edit detailed gain", "MS Shell Dlg", 8, kDetailedGainItems,
     std::size(kDetailedGainItems)},
    {216, kDialogStyle, 0, 0, 0, 203, 169, "Filter settings", "MS Shell Dlg", 8, kFilterItems, std::size(kFilterItems)},
    {217, kDialogStyle, 0, 0, 0, 203, 155, "Filter settings", "MS Shell Dlg", 8, kFilterItems, std::size(kFilterItems)},
    {214, kDialogStyle, 0, 0, 0, 203, 71, "Assignment color", "MS Shell Dlg", 8, kAssignmentColorItems,
     std::size(kAssignmentColorItems)},
    {218, kDialogStyle, 0, 0, 0, 203, 86, "Input Superpose Percent", "MS Shell Dlg", 8, kSuperposeItems,
     std::size(kSuperposeItems)},
};

// Packs red into the lowest byte, as COLORREF expects: Rgb(70, 96, 128) gives 0x00806046.
// Components are not masked, so each must be 0 to 255; a red of 256 would spill into green.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
constexpr COLORREF kToolFace = Rgb(70, 96, 128);
constexpr COLORREF kMarkFace = Rgb(60, 130, 110);
constexpr COLORREF kCaptureFace = Rgb(150, 80, 60);
constexpr COLORREF kInk = Rgb(255, 255, 255);
constexpr COLORREF kOkFace = Rgb(80, 120, 170);
constexpr COLORREF kCancelFace = Rgb(140, 140, 150);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// Fixes the size at 45 by 32 and the ink at white, so a row states only what varies. Pass nullptr
// as label for a glyph that carries no text. The face comes last here so that it can default,
// whereas Wide takes it before the label.
constexpr ui::BitmapTemplate Tool(UINT id, Glyph glyph, BitmapState state, const char* label, COLORREF face = kToolFace)
{
    return {id, 45, 32, glyph, state, BitmapShape::Rounded, face, kInk, label};
}
constexpr ui::BitmapTemplate Wide(UINT id, Glyph glyph, BitmapState state, COLORREF face, const char* label)
{
    return {id, 116, 32, glyph, state, BitmapShape::Rounded, face, kInk, label};
}

// Sat and Pse have a Checked picture where the other tools have a Pressed one, and Pse, the dot
// and the camera have no Disabled picture here. Ids advance by two from 307 to 335, so a neighbour
// such as 308 is not in this table; look ids up rather than computing them as base plus one.
constexpr ui::BitmapTemplate kLiveBitmaps[] = {
    // Tool row of the live panel: auto, manual, none, saturation, screening, pseudo colour.
    Tool(307, Glyph::Text, BitmapState::Normal, "Auto"),
    Tool(309, Glyph::Text, BitmapState::Pressed, "Auto"),
    Tool(311, Glyph::Text, BitmapState::Disabled, "Auto"),
    Tool(313, Glyph::Text, BitmapState::Normal, "Tone"),
    Tool(315, Glyph::Text, BitmapState::Pressed, "Tone"),
    Tool(317, Glyph::Text, BitmapState::Disabled, "Tone"),
    Tool(319, Glyph::Text, BitmapState::Normal, "None"),
    Tool(321, Glyph::Text, BitmapState::Pressed, "None"),
    Tool(323, Glyph::Text, BitmapState::Disabled, "None"),
    Tool(325, Glyph::Text, BitmapState::Normal, "Sat"),
    Tool(327, Glyph::Text, BitmapState::Checked, "Sat"),
    Tool(329, Glyph::Text, BitmapState::Disabled, "Sat"),
    Tool(331, Glyph::Text, BitmapState::Normal, "Scr"),
    Tool(333, Glyph::Text, BitmapState::Pressed, "Scr"),
    Tool(335, Glyph::Text, BitmapState::Disabled, "Scr"),
    Tool(674, Glyph::Text, BitmapState::Normal, "Pse"),
    Tool(675, Glyph::Text, BitmapState::Checked, "Pse"),
    Tool(682, Glyph::Dot, BitmapState::Normal, nullptr, kMarkFace),
    Tool(683, Glyph::Dot, BitmapState::Pressed, nullptr, kMarkFace),
    Tool(337, Glyph::Camera, BitmapState::Normal, nullptr, kCaptureFace),
    Tool(338, Glyph::Camera, BitmapState::Pressed, nullptr, kCaptureFace),
    // OK and Cancel of the small dialogs.
    Wide(610, Glyph::Check, BitmapState::Normal, kOkFace, "OK"),
    Wide(611, Glyph::Check, BitmapState::Pressed, kOkFace, "OK"),
    Wide(606, Glyph::Cross, BitmapState::Normal, kCancelFace, "Cancel"),
    Wide(607, Glyph::Cross, BitmapState::Pressed, kCancelFace, "Cancel"),
};

} // namespace

// A const object at namespace scope is local to its file by default. The extern declaration in
// ResourceTables.h gives this one external linkage, so that include must stay. The menu fields are
// not named and keep their defaults of null and zero.
const ResourcePart kLiveResources = {kLiveDialogs, std::size(kLiveDialogs), kLiveBitmaps, std::size(kLiveBitmaps)};
