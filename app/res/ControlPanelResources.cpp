// The pictures and templates of the stage and observation controls: the jog pad's arrows, the
// focus buttons, the condition template with its stage controls and the mode switch bar, joined to
// the program's tables by ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// The outer (fast) ring darker than the inner (slow) one.
constexpr COLORREF kOuterFace = Rgb(88, 128, 186);
constexpr COLORREF kInnerFace = Rgb(140, 178, 226);
constexpr COLORREF kArrowInk = Rgb(255, 255, 255);
constexpr COLORREF kSwitchFace = Rgb(92, 140, 200);
constexpr COLORREF kSwitchInk = Rgb(255, 255, 255);
constexpr COLORREF kFocusFace = Rgb(96, 150, 110);
constexpr COLORREF kFocusInk = Rgb(255, 255, 255);
constexpr COLORREF kUndoFace = Rgb(225, 228, 236);
constexpr COLORREF kUndoInk = Rgb(60, 60, 80);
constexpr COLORREF kPanelGround = Rgb(46, 62, 92);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// Width and height are the extent of the arrow's sector, at which the layer draws it.
constexpr ui::BitmapTemplate Arrow(UINT id, BitmapShape ring, Glyph direction, BitmapState state, int width, int height)
{
    const COLORREF face = ring == BitmapShape::JogOuter ? kOuterFace : kInnerFace;
    return {id, width, height, direction, state, ring, face, kArrowInk, nullptr};
}

// Normal and pressed picture of each arrow, outer ring first, from north clockwise.
constexpr ui::BitmapTemplate kControlPanelBitmaps[] = {
    Arrow(405, BitmapShape::JogOuter, Glyph::ArrowUp, BitmapState::Normal, 73, 42),
    Arrow(406, BitmapShape::JogOuter, Glyph::ArrowUp, BitmapState::Pressed, 73, 42),
    Arrow(407, BitmapShape::JogOuter, Glyph::ArrowUpRight, BitmapState::Normal, 67, 66),
    Arrow(408, BitmapShape::JogOuter, Glyph::ArrowUpRight, BitmapState::Pressed, 67, 66),
    Arrow(409, BitmapShape::JogOuter, Glyph::ArrowRight, BitmapState::Normal, 41, 73),
    Arrow(410, BitmapShape::JogOuter, Glyph::ArrowRight, BitmapState::Pressed, 41, 73),
    Arrow(411, BitmapShape::JogOuter, Glyph::ArrowDownRight, BitmapState::Normal, 67, 66),
    Arrow(412, BitmapShape::JogOuter, Glyph::ArrowDownRight, BitmapState::Pressed, 67, 66),
    Arrow(413, BitmapShape::JogOuter, Glyph::ArrowDown, BitmapState::Normal, 73, 41),
    Arrow(414, BitmapShape::JogOuter, Glyph::ArrowDown, BitmapState::Pressed, 73, 41),
    Arrow(415, BitmapShape::JogOuter, Glyph::ArrowDownLeft, BitmapState::Normal, 67, 66),
    Arrow(416, BitmapShape::JogOuter, Glyph::ArrowDownLeft, BitmapState::Pressed, 67, 66),
    Arrow(417, BitmapShape::JogOuter, Glyph::ArrowLeft, BitmapState::Normal, 42, 73),
    Arrow(418, BitmapShape::JogOuter, Glyph::ArrowLeft, BitmapState::Pressed, 42, 73),
    Arrow(419, BitmapShape::JogOuter, Glyph::ArrowUpLeft, BitmapState::Normal, 67, 66),
    Arrow(420, BitmapShape::JogOuter, Glyph::ArrowUpLeft, BitmapState::Pressed, 67, 66),
    Arrow(421, BitmapShape::JogInner, Glyph::ArrowUp, BitmapState::Normal, 44, 31),
    Arrow(422, BitmapShape::JogInner, Glyph::ArrowUp, BitmapState::Pressed, 44, 31),
    Arrow(423, BitmapShape::JogInner, Glyph::ArrowUpRight, BitmapState::Normal, 41, 42),
    Arrow(424, BitmapShape::JogInner, Glyph::ArrowUpRight, BitmapState::Pressed, 41, 42),
    Arrow(425, BitmapShape::JogInner, Glyph::ArrowRight, BitmapState::Normal, 28, 43),
    Arrow(426, BitmapShape::JogInner, Glyph::ArrowRight, BitmapState::Pressed, 28, 43),
    Arrow(427, BitmapShape::JogInner, Glyph::ArrowDownRight, BitmapState::Normal, 41, 40),
    Arrow(428, BitmapShape::JogInner, Glyph::ArrowDownRight, BitmapState::Pressed, 41, 40),
    Arrow(429, BitmapShape::JogInner, Glyph::ArrowDown, BitmapState::Normal, 44, 27),
    Arrow(430, BitmapShape::JogInner, Glyph::ArrowDown, BitmapState::Pressed, 44, 27),
    Arrow(431, BitmapShape::JogInner, Glyph::ArrowDownLeft, BitmapState::Normal, 43, 40),
    Arrow(432, BitmapShape::JogInner, Glyph::ArrowDownLeft, BitmapState::Pressed, 43, 40),
    Arrow(433, BitmapShape::JogInner, Glyph::ArrowLeft, BitmapState::Normal, 31, 43),
    Arrow(434, BitmapShape::JogInner, Glyph::ArrowLeft, BitmapState::Pressed, 31, 43),
    Arrow(435, BitmapShape::JogInner, Glyph::ArrowUpLeft, BitmapState::Normal, 43, 42),
    Arrow(436, BitmapShape::JogInner, Glyph::ArrowUpLeft, BitmapState::Pressed, 43, 42),
    // Undo and the focus buttons: normal, pressed, disabled (Undo) and up fast, up, down, down fast.
    {394, 44, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kUndoFace, kUndoInk, "Undo"},
    {395, 44, 22, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kUndoFace, kUndoInk, "Undo"},
    {396, 44, 22, Glyph::None, BitmapState::Disabled, BitmapShape::Rounded, kUndoFace, kUndoInk, "Undo"},
    {397, 48, 32, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rounded, kFocusFace, kFocusInk, "x2"},
    {398, 48, 32, Glyph::ArrowUp, BitmapState::Pressed, BitmapShape::Rounded, kFocusFace, kFocusInk, "x2"},
    {399, 48, 32, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rounded, kFocusFace, kFocusInk, nullptr},
    {400, 48, 32, Glyph::ArrowUp, BitmapState::Pressed, BitmapShape::Rounded, kFocusFace, kFocusInk, nullptr},
    {401, 48, 32, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Rounded, kFocusFace, kFocusInk, nullptr},
    {402, 48, 32, Glyph::ArrowDown, BitmapState::Pressed, BitmapShape::Rounded, kFocusFace, kFocusInk, nullptr},
    {403, 48, 32, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Rounded, kFocusFace, kFocusInk, "x2"},
    {404, 48, 32, Glyph::ArrowDown, BitmapState::Pressed, BitmapShape::Rounded, kFocusFace, kFocusInk, "x2"},
    // The mark-mode panel's ground.
    {758, 362, 600, Glyph::None, BitmapState::Normal, BitmapShape::Plain, kPanelGround, kPanelGround, nullptr},
    // Mode switch: Live and Wide field, normal and checked; the button draws its caption.
    {438, 124, 30, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
    {439, 124, 30, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
    {440, 124, 30, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
    {441, 124, 30, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
};

// Styles used by the templates (the platform's values).
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kVertical = 0x1; // scroll bar

// The panels place their controls in pixels; the templates give ids, kinds and captions.
constexpr ui::DialogItemTemplate kModeSwitchItems[] = {
    {"Button", "Live", 1286, kVisible | kTabStop | kOwnerDraw, 0, 5, 4, 83, 20},
    {"Button", "Wide field", 1318, kVisible | kTabStop | kOwnerDraw, 0, 91, 4, 83, 20},
};

// The observation-condition template: the stage controls (positions in pixels come from the panel).
constexpr ui::DialogItemTemplate kConditionItems[] = {
    {"Static", "Focus", 1442, kVisible, 0, 174, 224, 34, 12},
    {"Static", "", 1533, kVisible, 0, 171, 296, 42, 20},
    {"Static", "", 1531, kVisible, 0, 68, 293, 37, 12},
    {"Static", "", 1532, kVisible, 0, 68, 305, 37, 12},
    {"Button", "Undo", 1052, kVisible | kOwnerDraw, 0, 210, 220, 29, 15},
    {"Button", "up x2", 1054, kVisible | kOwnerDraw, 0, 177, 240, 32, 21},
    {"Button", "up", 1053, kVisible | kOwnerDraw, 0, 177, 264, 32, 21},
    {"Button", "down", 1018, kVisible | kOwnerDraw, 0, 177, 328, 32, 21},
    {"Button", "down x2", 1019, kVisible | kOwnerDraw, 0, 177, 352, 32, 21},
    {"ScrollBar", "", 1336, kVisible | kVertical, 0, 221, 240, 14, 132},
};

constexpr ui::DialogTemplate kControlPanelDialogs[] = {
    {220, kChild | kSetFont, 0, 0, 0, 241, 400, "", "MS Shell Dlg", 8, kConditionItems, std::size(kConditionItems)},
    {246, kChild | kSetFont, 0, 0, 0, 180, 28, "", "MS Shell Dlg", 8, kModeSwitchItems, std::size(kModeSwitchItems)},
};

} // namespace

const ResourcePart kControlPanelResources = {kControlPanelDialogs, std::size(kControlPanelDialogs),
                                             kControlPanelBitmaps, std::size(kControlPanelBitmaps)};
