// Templates and pictures of the wide-field view and its magnifier, joined to the program's tables by
// ProgramResources. The view places its controls in pixels when it initialises; the templates give
// ids, kinds and texts.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kVScroll = 0x00200000;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kBitmap = 0xE;
constexpr DWORD kEtchedFrame = 0x12;
constexpr DWORD kAutoCheckBox = 0x3;
// The same value as kAutoCheckBox: the low style bits are read by window class, so 0x3 means a
// drop-down list to a combo box and an automatic check box to a button.
constexpr DWORD kComboDropDownList = 0x3;
constexpr DWORD kHorizontal = 0x0; // scroll bar
constexpr DWORD kVertical = 0x1;

// Dark here, while the side panel's table uses white under the same name, so an entry copied
// between the two files changes colour.
constexpr COLORREF kInk = Rgb(40, 40, 60);
constexpr COLORREF kToggleFace = Rgb(200, 215, 235);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

constexpr int kButtonWidth = 45;
constexpr int kButtonHeight = 32;

// Expands to three table entries, in the order normal, checked, disabled, that differ only in id
// and state. No comma follows the last one, so the use has to supply it. A constexpr function
// could return just one entry.
#define WF_CHECK(normal, checked, disabled, glyph, label)                                                              \
    {normal, kButtonWidth, kButtonHeight, glyph, BitmapState::Normal, BitmapShape::Rounded, kToggleFace, kInk, label}, \
        {checked,     kButtonWidth, kButtonHeight, glyph, BitmapState::Checked, BitmapShape::Rounded,                  \
         kToggleFace, kInk,         label},                                                                            \
    {                                                                                                                  \
        disabled, kButtonWidth, kButtonHeight, glyph, BitmapState::Disabled, BitmapShape::Rounded, kToggleFace, kInk,  \
            label                                                                                                      \
    }

// Holds five entries: WF_CHECK gives three, with ids 467, 468 and 469, and the two sign pictures
// follow. Their height of 32 equals kButtonHeight.
constexpr ui::BitmapTemplate kWideFieldBitmaps[] = {
    // Best, Hist, Undo, saturation, Scr and pseudo colour share the live panel's tool pictures, Save
    // the capture strip's.
    WF_CHECK(467, 468, 469, Glyph::Plus, nullptr),
    // The magnifier's sign beside its scale: lit while the magnifier can be used, grey when not.
    {625, 7, 32, Glyph::None, BitmapState::Normal, BitmapShape::Rect, Rgb(90, 160, 230), kInk, nullptr},
    {626, 7, 32, Glyph::None, BitmapState::Disabled, BitmapShape::Rect, Rgb(190, 190, 190), kInk, nullptr},
};

#undef WF_CHECK

// The frame covers 5 to 538 across and 0 to 400 down; the vertical bar starts at 538 and the
// horizontal one at 400, so both touch it without overlap. The combo box's height of 100 includes
// its dropped list, which is why it may reach past the template's 444.
constexpr ui::DialogItemTemplate kWideFieldItems[] = {
    {"Static", "", 1229, kVisible | kEtchedFrame, 0, 5, 0, 533, 400},
    {"ScrollBar", "", 1335, kVisible | kVertical, 0, 538, 0, 12, 400},
    {"ScrollBar", "", 1334, kVisible | kHorizontal, 0, 5, 400, 533, 12},
    {"Button", "Best", 1005, kVisible | kTabStop | kOwnerDraw, 0, 5, 415, 31, 24},
    {"Button", "Hist", 1034, kVisible | kTabStop | kOwnerDraw, 0, 37, 415, 31, 24},
    {"Button", "Undo", 1032, kVisible | kTabStop | kOwnerDraw, 0, 70, 415, 31, 24},
    {"Button", "", 1307, kVisible | kTabStop | kOwnerDraw, 0, 135, 415, 31, 24},
    {"Button", "Scr", 1047, kVisible | kTabStop | kOwnerDraw, 0, 168, 415, 31, 24},
    {"Button", "", 1303, kVisible | kTabStop | kOwnerDraw, 0, 200, 415, 31, 24},
    {"Button", "", 1319, kVisible | kTabStop | kOwnerDraw, 0, 266, 415, 31, 24},
    {"Static", "", 1534, kVisible | kBitmap, 0, 292, 415, 5, 24},
    {"ComboBox", "", 1135, kVisible | kTabStop | kVScroll | kComboDropDownList, 0, 297, 421, 93, 100},
    {"Button", "Show cross line", 1066, kVisible | kTabStop | kAutoCheckBox, 0, 416, 423, 96, 8},
    {"Button", "Save", 1046, kVisible | kTabStop | kOwnerDraw, 0, 515, 415, 31, 24},
};

// Id 1534 also occurs in the view's own template. That is no clash, since a control id need only
// be unique within its parent. The item fills the whole 171 by 171 template.
constexpr ui::DialogItemTemplate kNavZoomItems[] = {
    {"Static", "", 1534, kVisible, 0, 0, 0, 171, 171},
};

// Neither has kVisible, so both windows stay hidden after creation until shown.
constexpr ui::DialogTemplate kWideFieldDialogs[] = {
    {254, kChild | kSetFont, 0, 0, 0, 560, 444, "", "MS Shell Dlg", 8, kWideFieldItems, std::size(kWideFieldItems)},
    {221, kChild | kSetFont, 0, 0, 0, 171, 171, "", "MS Shell Dlg", 8, kNavZoomItems, std::size(kNavZoomItems)},
};

} // namespace

const ResourcePart kWideFieldResources = {kWideFieldDialogs, std::size(kWideFieldDialogs), kWideFieldBitmaps,
                                          std::size(kWideFieldBitmaps)};
