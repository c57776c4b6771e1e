// The time-course panel's template and pictures, joined to the program's tables by ProgramResources.
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kComboDropDownList = 0x3;
constexpr DWORD kOwnerDraw = 0xB;
// Zero is the horizontal default of a scroll bar, named here to contrast with the vertical one
// below.
constexpr DWORD kScrollHorz = 0x0;
constexpr DWORD kScrollVert = 0x1;

// Placed again in pixels by the panel at initialisation; the template gives ids, kinds and texts.
constexpr ui::DialogItemTemplate kTimeGraphItems[] = {
    {"Static", "Time Range", IDC_GRAPH_TIME_LABEL, kVisible, 0, 23, 1, 51, 11},
    {"ComboBox", "", IDC_GRAPH_TIME_RANGE, kVisible | kTabStop | kVScroll | kComboDropDownList, 0, 77, 1, 40, 100},
    {"Static", "Intensity Range", IDC_GRAPH_INTENSITY_LABEL, kVisible, 0, 122, 1, 65, 11},
    {"ComboBox", "", IDC_GRAPH_INTENSITY_RANGE, kVisible | kTabStop | kVScroll | kComboDropDownList, 0, 190, 1, 40,
     100},
    {"Static", "", IDC_GRAPH_READOUT, kVisible, 0, 235, 2, 145, 11},
    {"Button", "", IDC_GRAPH_GRID, kVisible | kTabStop | kOwnerDraw, 0, 385, 1, 16, 11},
    {"Static", "", IDC_GRAPH_VIEW, kVisible, 0, 0, 15, 448, 96},
    {"ScrollBar", "", IDC_GRAPH_VALUE_SCROLL, kScrollVert, 0, 451, 12, 14, 100},
    {"ScrollBar", "", IDC_GRAPH_TIME_SCROLL, kScrollHorz, 0, 23, 111, 411, 11},
};

// The font bit is needed for the size 8 and the face name in the entry to count. The dialog has no
// visible bit and neither do its two scroll bars, so showing the panel doesn't bring up the bars;
// they have to be shown separately.
constexpr ui::DialogTemplate kTimeGraphDialogs[] = {
    {IDD_TIME_GRAPH, kChild | 0x40 /* DS_SETFONT */, 0, 0, 0, 467, 123, "", "MS Shell Dlg", 8, kTimeGraphItems,
     std::size(kTimeGraphItems)},
};

// Written directly as a COLORREF, so the bytes read blue, green, red: 0xF7F2EC is red 236, green
// 242, blue 247, a pale blue-grey. Reading it as a web colour would swap red and blue.
constexpr COLORREF kGridFace = 0xF7F2EC;
constexpr COLORREF kGridInk = 0x808080;

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// Both pictures share size, glyph and colours, so only the state value makes the checked one look
// different.
constexpr ui::BitmapTemplate kTimeGraphBitmaps[] = {
    {IDB_GRAPH_GRID, 20, 20, Glyph::Grid, BitmapState::Normal, BitmapShape::Rounded, kGridFace, kGridInk, nullptr},
    {IDB_GRAPH_GRID_CHECKED, 20, 20, Glyph::Grid, BitmapState::Checked, BitmapShape::Rounded, kGridFace, kGridInk,
     nullptr},
};

} // namespace

// Passes out pointers and lengths only, so the arrays above must keep static lifetime, as they do
// at namespace scope.
const ResourcePart kTimeGraphResources = {kTimeGraphDialogs, std::size(kTimeGraphDialogs), kTimeGraphBitmaps,
                                          std::size(kTimeGraphBitmaps)};
