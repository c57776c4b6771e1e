// Templates and pictures of the temperature panel, the temperature log window and the
// acquired-images panel with its panes (which shares the in-process panel's pictures), joined to
// the program's tables by ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Packs the parts with red lowest: Rgb(120, 170, 210) gives 0xD2AA78. Parts must be from 0 to 255,
// as a larger one would spill into the next colour.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// The unnamed namespace keeps these names private to the file, so other resource files can define
// the same ones without a clash at link time.
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kTabStop = 0x00010000;
// On a combo box this gives the dropped list a scroll bar when its entries don't fit.
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kOwnerDraw = 0xB;
// Static control type for a picture. It fills the type field, so it isn't combined with
// kStaticRight or kEtchedFrame.
constexpr DWORD kBitmap = 0xE;
constexpr DWORD kEtchedFrame = 0x12;
constexpr DWORD kCenterImage = 0x200;
constexpr DWORD kStaticRight = 0x2;
constexpr DWORD kEditAutoScroll = 0x80;
// The same value as kStaticRight, but read by the edit class. Two names keep it clear which class
// a style belongs to.
constexpr DWORD kEditRight = 0x2;
// Lets the up and down arrow keys change the value. The style has no bit that makes the spin
// control write its number into the edit, so the panel has to do that when the position changes.
constexpr DWORD kUpDownArrowKeys = 0x20;
// The user can only pick an entry and can't type one, so the selection is a valid entry or none.
constexpr DWORD kComboDropDownList = 0x3;
// Zero adds nothing to the style; it is written out to show the direction.
constexpr DWORD kHorizontal = 0x0; // scroll bar
constexpr DWORD kNotify = 0x100;
constexpr DWORD kReport = 0x1;
constexpr DWORD kSingleSel = 0x4;
constexpr DWORD kShowSelAlways = 0x8;
// The list asks its parent for row texts as it draws, so the owner must set the row count and
// supply them.
constexpr DWORD kOwnerData = 0x1000;
constexpr DWORD kNoColumnHeader = 0x4000;
// The column headers don't react to clicks, so they offer no sorting.
constexpr DWORD kNoSortHeader = 0x8000;

constexpr COLORREF kInk = Rgb(40, 40, 60);
constexpr COLORREF kLogFace = Rgb(120, 170, 210);
constexpr COLORREF kStripGround = Rgb(214, 226, 236);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// Stable and Unstable have the same size, as do the normal and pressed pictures of each button, so
// one can replace the other in place. A pressed picture is the normal id plus one: 621 and 622,
// 660 and 661. The rows are not sorted by id.
constexpr ui::BitmapTemplate kTemperatureBitmaps[] = {
    // The panel's ground: a rounded frame; the panel writes the captions on it.
    {306, 381, 60, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kStripGround, kInk, nullptr},
    {437, 80, 18, Glyph::None, BitmapState::Normal, BitmapShape::Rect, Rgb(150, 220, 150), kInk, "Stable"},
    {623, 80, 18, Glyph::None, BitmapState::Normal, BitmapShape::Rect, Rgb(250, 200, 120), kInk, "Unstable"},
    {621, 60, 42, Glyph::Clock, BitmapState::Normal, BitmapShape::Rounded, kLogFace, kInk, nullptr},
    {622, 60, 42, Glyph::Clock, BitmapState::Pressed, BitmapShape::Rounded, kLogFace, kInk, nullptr},
    {767, 18, 18, Glyph::Text, BitmapState::Normal, BitmapShape::Circle, Rgb(230, 160, 40), kInk, "!"},
    // Blur correction of the acquired panel.
    {660, 42, 36, Glyph::Eye, BitmapState::Normal, BitmapShape::Rounded, kLogFace, kInk, nullptr},
    {661, 42, 36, Glyph::Eye, BitmapState::Pressed, BitmapShape::Rounded, kLogFace, kInk, nullptr},
};

// The panels place their controls in pixels at initialisation; the templates give ids, kinds and texts.
constexpr ui::DialogItemTemplate kTemperatureItems[] = {
    {"Button", "Temperature log", 1050, kVisible | kTabStop | kOwnerDraw, 0, 5, 6, 70, 25},
    {"Static", "", 1403, kVisible | kStaticRight | kCenterImage, 0, 87, 7, 23, 12},
    {"Edit", "", 1146, kVisible | kTabStop | kBorder | kEditAutoScroll | kEditRight, 0, 112, 7, 23, 12},
    {"msctls_updown32", "", 1357, kVisible | kUpDownArrowKeys, 0, 135, 7, 11, 12},
    {"Static", "", 1527, kVisible | kStaticRight | kCenterImage, 0, 189, 7, 23, 12},
    {"Edit", "", 1186, kVisible | kTabStop | kBorder | kEditAutoScroll | kEditRight, 0, 215, 7, 23, 12},
    {"msctls_updown32", "", 1372, kVisible | kUpDownArrowKeys, 0, 238, 7, 11, 12},
    {"Static", "", 1480, kVisible | kStaticRight | kCenterImage, 0, 87, 23, 23, 12},
    {"Button", "Warning", 1055, kVisible | kTabStop | kOwnerDraw, 0, 113, 23, 12, 12},
    {"Static", "", 1507, kVisible | kBitmap, 0, 189, 24, 53, 12},
    {"Static", "", 1524, kVisible | kBitmap, 0, 189, 24, 53, 12},
};

// The template coordinates line up: the large frame ends at 89 + 219 = 308, as does the scroll bar
// at 98 + 210, and the bar starts at 4 + 136 = 140, right under the frame. The combo box height of
// 120 includes its dropped list, not just the closed box.
constexpr ui::DialogItemTemplate kTemperatureLogItems[] = {
    {"Static", "Range", 1485, kVisible | kCenterImage, 0, 5, 3, 28, 12},
    {"ComboBox", "", 1124, kVisible | kTabStop | kVScroll | kComboDropDownList, 0, 5, 16, 70, 120},
    {"Static", "", 1515, kVisible | kEtchedFrame, 0, 5, 33, 79, 93},
    {"Button", "Close", 1 /* IDOK */, kVisible | kTabStop | kOwnerDraw, 0, 5, 130, 79, 19},
    {"Static", "", 1514, kVisible | kEtchedFrame, 0, 89, 4, 219, 136},
    {"ScrollBar", "", 1334, kVisible | kHorizontal, 0, 98, 140, 210, 12},
};

// A caption mostly has the id of its value field plus one, as with File name 1428 and 1427;
// Saturation is the exception, with 1499 for the caption and 1500 for the picture. Button 1315
// lacks kVisible, so it stays hidden until code shows it. The read-outs 1403, 1527 and 1480 have
// the same ids as in the temperature panel, so look them up through the right parent. The leading
// blanks in some captions act as a left margin.
constexpr ui::DialogItemTemplate kAcquiredItems[] = {
    {"Static", "  File name", 1428, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Static", "", 1427, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Static", "  Sample name", 1498, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Static", "", 1497, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Static", "  Cell name", 1402, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Static", "", 1401, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Button", "", 1311, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1313, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1314, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1315, kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", 1491, kVisible | kBitmap, 0, 0, 0, 10, 10},
    {"Static", "Time", 1517, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1516, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1505, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Number of rounds", 1495, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1494, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Temperature log", 1513, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", 1036, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "Saturation", 1499, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1500, kVisible | kBitmap | kNotify, 0, 0, 0, 10, 10},
    {"Static", "Chamber", 1404, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1403, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Water", 1528, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1527, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Outside", 1481, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", 1480, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", 1043, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1046, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1006, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
};

// One list that fills its pane, 244 by 109 in both templates. It has no header, and its selection
// stays visible when the focus moves elsewhere.
constexpr ui::DialogItemTemplate kAcquiredPointListItems[] = {
    {"SysListView32", "", 1212,
     kVisible | kTabStop | kReport | kSingleSel | kShowSelAlways | kOwnerData | kNoColumnHeader | kBorder, 0, 0, 0, 244,
     109},
};

// Unlike the point list this one keeps its header, and without kShowSelAlways its selection isn't
// shown while another control has the focus.
constexpr ui::DialogItemTemplate kAcquiredTimeListItems[] = {
    {"SysListView32", "", 1215, kVisible | kTabStop | kReport | kSingleSel | kOwnerData | kNoSortHeader | kBorder, 0, 0,
     0, 244, 109},
};

// Only the log window is a pop-up with a caption; the others are child panes. None has kVisible,
// so a window created from these without being run as a modal dialog stays hidden until it is
// shown.
constexpr ui::DialogTemplate kTemperatureDialogs[] = {
    {247, kChild | kSetFont, 0, 0, 0, 254, 40, "", "MS Shell Dlg", 8, kTemperatureItems, std::size(kTemperatureItems)},
    {248, kPopup | kCaption | kSysMenu | kSetFont, 0, 0, 0, 319, 162, "Temperature log", "MS Shell Dlg", 8,
     kTemperatureLogItems, std::size(kTemperatureLogItems)},
    {232, kChild | kSetFont, 0, 0, 0, 257, 395, "", "MS Shell Dlg", 8, kAcquiredItems, std::size(kAcquiredItems)},
    {233, kChild | kSetFont, 0, 0, 0, 244, 109, "", "MS Shell Dlg", 8, kAcquiredPointListItems,
     std::size(kAcquiredPointListItems)},
    {234, kChild | kSetFont, 0, 0, 0, 244, 109, "", "MS Shell Dlg", 8, kAcquiredTimeListItems,
     std::size(kAcquiredTimeListItems)},
};

} // namespace

// Points at the tables above without copying them, and the lengths follow the arrays when rows are
// added.
const ResourcePart kTemperatureResources = {kTemperatureDialogs, std::size(kTemperatureDialogs), kTemperatureBitmaps,
                                            std::size(kTemperatureBitmaps)};
