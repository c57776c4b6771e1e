// The pictures and templates of the stage and observation controls: the jog pad's arrows, the
// focus buttons, the condition template with its stage controls and the mode switch bar, joined to
// the program's tables by ProgramResources.
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Supplies the look and layout of the stage and observation controls as tables fixed at compile
// time. Rgb packs a colour with red in the low byte, so Rgb(88, 128, 186) becomes 0x00BA8058; it
// does not clamp, and a channel outside 0 to 255 would spill into its neighbours. Small builder
// functions turn an id, a state and a size into a bitmap row, filling in the colours and shape of
// its kind. The dialog and menu tables follow, and the record at the end hands everything over
// with its counts.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// The outer (fast) ring darker than the inner (slow) one.
constexpr COLORREF kOuterFace = Rgb(88, 128, 186);
constexpr COLORREF kInnerFace = Rgb(140, 178, 226);
constexpr COLORREF kArrowInk = Rgb(255, 255, 255);
// Normal and checked pictures of the mode switch share this face, so 438 and 439 differ only in
// the state they pass to the drawing layer.
constexpr COLORREF kSwitchFace = Rgb(92, 140, 200);
constexpr COLORREF kSwitchInk = Rgb(255, 255, 255);
// Used for all eight focus pictures. The fast buttons have the same arrow and colours as the slow
// ones and are told apart by the word "x2", as 397 is from 399.
constexpr COLORREF kFocusFace = Rgb(96, 150, 110);
constexpr COLORREF kFocusInk = Rgb(255, 255, 255);
// The disabled Undo picture, 396, uses the same face and ink as the normal one, 394. Any greying
// therefore has to come from BitmapState::Disabled, unlike the capture strip's buttons, which pass
// a grey ink of their own.
constexpr COLORREF kUndoFace = Rgb(225, 228, 236);
constexpr COLORREF kUndoInk = Rgb(60, 60, 80);
// Serves as both face and ink of the two 362 by 600 panel grounds, so nothing drawn in ink could
// stand out from the plain area.
constexpr COLORREF kPanelGround = Rgb(46, 62, 92);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// Equal to the Undo face and to kWordFace at present, but a separate constant: changing one of
// them does not recolour the others.
constexpr COLORREF kSelectorFace = Rgb(225, 228, 236);
constexpr COLORREF kSelectorInk = Rgb(60, 60, 80);
// Face of the 64 by 24 check pictures, ids 346, 347 and 363 to 368, each a normal picture followed
// by its checked one.
constexpr COLORREF kObjectiveFace = Rgb(200, 208, 222);
// Face of the check pictures 375 to 382, which come in two widths, 96 and 72. Id 379 is not in the
// table, so a loop over this range would meet a gap.
constexpr COLORREF kModeFace = Rgb(176, 196, 226);
// Shared by three sets of check pictures, 372 to 374, 386 to 388 and 662 to 664. Each set has a
// checked, a normal and a pressed picture, though not in the same order.
constexpr COLORREF kLampFace = Rgb(214, 214, 200);
// Face of the four pairs 708 to 715: the even id is the normal picture and the odd one the checked
// picture.
constexpr COLORREF kWellFace = Rgb(190, 214, 200);
constexpr COLORREF kWordFace = Rgb(225, 228, 236);
// Ink of both the Check and the Word pictures. A Check picture has neither glyph nor word, so
// there the ink is only passed along in the row.
constexpr COLORREF kWordInk = Rgb(40, 40, 60);

// A check button's face; the button writes its caption over it.
constexpr ui::BitmapTemplate Check(UINT id, BitmapState state, int width, int height, COLORREF face)
{
    // The word stays null because the caption is painted later; a word here would show underneath
    // it. The id does not reveal the state: 372 is checked and 373 normal, but 662 is normal and
    // 663 checked. Callers must therefore pick pictures by explicit id rather than by a common
    // offset.
    return {id, width, height, Glyph::None, state, BitmapShape::Rounded, face, kWordInk, nullptr};
}
// A picture button carrying its word.
constexpr ui::BitmapTemplate Word(UINT id, BitmapState state, int width, int height, const char* word)
{
    // The text is part of the picture, so a new wording has to be changed in every state's row.
    // The rows live in a constexpr table, so word must have static storage, as the string literals
    // below do. AE, Save and Go have normal, pressed and disabled rows; Load has a normal one
    // only.
    return {id, width, height, Glyph::None, state, BitmapShape::Rounded, kWordFace, kWordInk, word};
}

// Width and height are the extent of the arrow's sector, at which the layer draws it.
constexpr ui::BitmapTemplate Arrow(UINT id, BitmapShape ring, Glyph direction, BitmapState state, int width, int height)
{
    // Every shape other than JogOuter gets the inner face, so only the two jog shapes make sense
    // here. Arrow 405 passes JogOuter and turns out dark, 421 passes JogInner and turns out
    // lighter.
    const COLORREF face = ring == BitmapShape::JogOuter ? kOuterFace : kInnerFace;
    // The ids given to the arrows follow a pattern: 405, plus 16 for the inner ring, plus 2 for
    // each step clockwise from north, plus 1 when pressed. The inner right arrow, pressed, is 405
    // + 16 + 4 + 1 = 426. Inserting or reordering ids would break code that relies on this sum.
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
    // The condition panel: its ground and point selector; the check buttons draw their captions
    // over a plain face (normal, checked, pushed), the hover buttons carry their word or glyph.
    {753, 362, 600, Glyph::None, BitmapState::Normal, BitmapShape::Plain, kPanelGround, kPanelGround, nullptr},
    {760, 20, 20, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Rounded, kSelectorFace, kSelectorInk, nullptr},
    Check(346, BitmapState::Normal, 64, 24, kObjectiveFace),
    Check(347, BitmapState::Checked, 64, 24, kObjectiveFace),
    Check(363, BitmapState::Normal, 64, 24, kObjectiveFace),
    Check(364, BitmapState::Checked, 64, 24, kObjectiveFace),
    Check(365, BitmapState::Normal, 64, 24, kObjectiveFace),
    Check(366, BitmapState::Checked, 64, 24, kObjectiveFace),
    Check(367, BitmapState::Normal, 64, 24, kObjectiveFace),
    Check(368, BitmapState::Checked, 64, 24, kObjectiveFace),
    Check(372, BitmapState::Checked, 72, 22, kLampFace),
    Check(373, BitmapState::Normal, 72, 22, kLampFace),
    Check(374, BitmapState::Pressed, 72, 22, kLampFace),
    Check(375, BitmapState::Normal, 96, 22, kModeFace),
    Check(376, BitmapState::Checked, 96, 22, kModeFace),
    Check(377, BitmapState::Pressed, 96, 22, kModeFace),
    Check(378, BitmapState::Normal, 96, 22, kModeFace),
    Check(380, BitmapState::Checked, 96, 22, kModeFace),
    Check(381, BitmapState::Normal, 72, 22, kModeFace),
    Check(382, BitmapState::Checked, 72, 22, kModeFace),
    Check(386, BitmapState::Checked, 56, 20, kLampFace),
    Check(387, BitmapState::Normal, 56, 20, kLampFace),
    Check(388, BitmapState::Pressed, 56, 20, kLampFace),
    Check(662, BitmapState::Normal, 96, 20, kLampFace),
    Check(663, BitmapState::Checked, 96, 20, kLampFace),
    Check(664, BitmapState::Pressed, 96, 20, kLampFace),
    Check(708, BitmapState::Normal, 54, 16, kWellFace),
    Check(709, BitmapState::Checked, 54, 16, kWellFace),
    Check(710, BitmapState::Normal, 54, 16, kWellFace),
    Check(711, BitmapState::Checked, 54, 16, kWellFace),
    Check(712, BitmapState::Normal, 54, 16, kWellFace),
    Check(713, BitmapState::Checked, 54, 16, kWellFace),
    Check(714, BitmapState::Normal, 54, 16, kWellFace),
    Check(715, BitmapState::Checked, 54, 16, kWellFace),
    Word(383, BitmapState::Normal, 40, 22, "AE"),
    Word(384, BitmapState::Pressed, 40, 22, "AE"),
    Word(385, BitmapState::Disabled, 40, 22, "AE"),
    Word(391, BitmapState::Normal, 44, 22, "Save"),
    Word(392, BitmapState::Pressed, 44, 22, "Save"),
    Word(393, BitmapState::Disabled, 44, 22, "Save"),
    Word(624, BitmapState::Normal, 44, 22, "Load"),
    Word(665, BitmapState::Normal, 40, 20, "Go"),
    Word(666, BitmapState::Pressed, 40, 20, "Go"),
    Word(667, BitmapState::Disabled, 40, 20, "Go"),
    // Mode switch: Live and Wide field, normal and checked; the button draws its caption.
    {438, 124, 30, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
    {439, 124, 30, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
    {440, 124, 30, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
    {441, 124, 30, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kSwitchFace, kSwitchInk, nullptr},
};

// Styles used by the templates (the platform's values).
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
// Lets the Tab key stop at the control. The stage buttons, such as Undo and the focus buttons, go
// without it, while most of the condition controls have it.
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
// The low four bits of a button style hold one kind, not independent flags. Combining two kinds
// yields a third: kAutoCheckBox | kAutoRadio is 0x3 | 0x9 = 0xB, which is owner-draw. Give a
// button exactly one of them.
constexpr DWORD kOwnerDraw = 0xB;
// The same value means something else for other window classes, so use it only on the "ScrollBar"
// item.
constexpr DWORD kVertical = 0x1; // scroll bar
// Without it a static control sends its parent no clicks. The labels Bright, Middle and Dark carry
// it because their radio buttons have no text, leaving a very small target.
constexpr DWORD kNotify = 0x100; // SS_NOTIFY
// The button toggles its own check mark on a click; the parent reads the state instead of setting
// it.
constexpr DWORD kAutoCheckBox = 0x3;
constexpr DWORD kAutoRadio = 0x9;
// Starts a group that runs until the next control with this style. Button 1265 carries it, and
// 1293 and 1273 follow without it, so the three radio buttons exclude one another. An item put
// between them with kGroup would split the choice.
constexpr DWORD kGroup = 0x00020000;
// Gives the open list of a combo box a scroll bar when its entries do not fit.
constexpr DWORD kVScroll = 0x00200000;
// The text can be typed as well as chosen. Only exposure box 1117 uses it, so its text may be
// something that is not in the list and needs checking when read.
constexpr DWORD kDropDown = 0x2; // CBS_DROPDOWN
// The user can only choose an entry, so the text is one of the list's strings or empty.
constexpr DWORD kDropDownList = 0x3; // CBS_DROPDOWNLIST
constexpr DWORD kNoTicks = 0x10; // TBS_NOTICKS
// UDS_ARROWKEYS: the up-down control also answers the up and down arrow keys.
constexpr DWORD kUpDownArrowKeys = 0x20;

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
    // The conditions above the stage controls.
    {"Static", "New point", 1511, kVisible, 0, 9, 4, 100, 12},
    {"Static", "", 1512, kVisible | kNotify, 0, 112, 3, 13, 13},
    {"ComboBox", "", 1132, kDropDownList | kVScroll | kTabStop, 0, 9, 16, 116, 120},
    {"Button", "", 1089, kVisible | kAutoCheckBox | kTabStop, 0, 9, 40, 10, 10},
    {"Button", "", 1072, kVisible | kAutoCheckBox | kTabStop, 0, 53, 40, 10, 10},
    {"Button", "", 1074, kVisible | kAutoCheckBox | kTabStop, 0, 97, 40, 10, 10},
    {"Button", "", 1086, kVisible | kAutoCheckBox | kTabStop, 0, 9, 72, 10, 10},
    {"Button", "", 1087, kVisible | kAutoCheckBox | kTabStop, 0, 53, 72, 10, 10},
    {"Button", "", 1088, kVisible | kAutoCheckBox | kTabStop, 0, 97, 72, 10, 10},
    {"Button", "Ph", 1300, kVisible | kOwnerDraw | kTabStop, 0, 9, 20, 48, 16},
    {"Button", "FL1", 1279, kVisible | kOwnerDraw | kTabStop, 0, 53, 20, 48, 16},
    {"Button", "FL2", 1280, kVisible | kOwnerDraw | kTabStop, 0, 97, 20, 48, 16},
    {"Button", "", 1287, kVisible | kOwnerDraw | kTabStop, 0, 9, 52, 43, 16},
    {"Button", "", 1288, kVisible | kOwnerDraw | kTabStop, 0, 53, 52, 43, 16},
    {"Button", "", 1289, kVisible | kOwnerDraw | kTabStop, 0, 97, 52, 43, 16},
    {"Static", "", 1464, kVisible, 0, 20, 72, 32, 10},
    {"Static", "", 1465, kVisible, 0, 64, 72, 32, 10},
    {"Static", "", 1466, kVisible, 0, 108, 72, 32, 10},
    {"Button", "Simple mode", 1310, kVisible | kOwnerDraw | kTabStop, 0, 155, 20, 64, 15},
    {"Button", "Manual mode", 1290, kVisible | kOwnerDraw | kTabStop, 0, 155, 37, 64, 15},
    {"Button", "AE(Focus)", 1281, kVisible | kOwnerDraw | kTabStop, 0, 155, 56, 48, 15},
    {"Button", "AE", 1002, kVisible | kOwnerDraw | kTabStop, 0, 205, 56, 27, 15},
    {"Button", "", 1265, kVisible | kAutoRadio | kGroup | kTabStop, 0, 155, 56, 10, 10},
    {"Button", "", 1293, kVisible | kAutoRadio, 0, 155, 67, 10, 10},
    {"Button", "", 1273, kVisible | kAutoRadio, 0, 155, 78, 10, 10},
    {"Static", "Bright", 1399, kVisible | kNotify, 0, 167, 56, 40, 10},
    {"Static", "Middle", 1469, kVisible | kNotify, 0, 167, 67, 40, 10},
    {"Static", "Dark", 1411, kVisible | kNotify, 0, 167, 78, 40, 10},
    {"Button", "Load", 1035, kVisible | kOwnerDraw | kTabStop, 0, 155, 75, 29, 15},
    {"Button", "Save", 1046, kVisible | kOwnerDraw | kTabStop, 0, 190, 75, 29, 15},
    {"Static", "DIA Lamp", 1413, kVisible, 0, 9, 98, 50, 10},
    {"Static", "", 1414, kVisible, 0, 60, 98, 30, 10},
    {"Button", "On/Off", 1274, kVisible | kOwnerDraw | kTabStop, 0, 95, 96, 37, 13},
    {"msctls_trackbar32", "", 1348, kVisible | kNoTicks | kTabStop, 0, 9, 110, 130, 14},
    {"Button", "", 1016, kVisible | kOwnerDraw, 0, 143, 110, 17, 13},
    {"Button", "", 1017, kVisible | kOwnerDraw, 0, 163, 110, 17, 13},
    {"Static", "EPI Lamp", 1473, kVisible, 0, 9, 98, 50, 10},
    {"Static", "", 1474, kVisible, 0, 60, 98, 30, 10},
    {"Button", "Open/Close", 1276, kVisible | kOwnerDraw | kTabStop, 0, 95, 96, 48, 15},
    {"msctls_trackbar32", "", 1350, kVisible | kNoTicks | kTabStop, 0, 9, 110, 130, 14},
    {"Button", "", 1039, kVisible | kOwnerDraw, 0, 143, 110, 17, 13},
    {"Button", "", 1040, kVisible | kOwnerDraw, 0, 163, 110, 17, 13},
    {"Static", "Exposure time", 1424, kVisible, 0, 9, 130, 60, 10},
    {"ComboBox", "", 1116, kVisible | kDropDownList | kVScroll | kTabStop, 0, 70, 128, 70, 120},
    {"ComboBox", "", 1117, kVisible | kDropDown | kVScroll | kTabStop, 0, 70, 128, 70, 120},
    {"msctls_updown32", "", 1363, kVisible | kUpDownArrowKeys, 0, 141, 128, 10, 14},
    {"Static", "Gain", 1449, kVisible, 0, 9, 148, 40, 10},
    {"Static", "", 1451, kVisible | kNotify, 0, 70, 148, 40, 10},
    {"Static", "", 1412, kNotify, 0, 112, 148, 20, 10},
    {"msctls_trackbar32", "", 1349, kVisible | kNoTicks | kTabStop, 0, 9, 160, 130, 14},
    {"Button", "", 1028, kVisible | kOwnerDraw, 0, 143, 160, 17, 13},
    {"Button", "", 1029, kVisible | kOwnerDraw, 0, 163, 160, 17, 13},
    {"Static", "Resolution", 1489, kVisible, 0, 9, 180, 60, 10},
    {"ComboBox", "", 1125, kVisible | kDropDownList | kVScroll | kTabStop, 0, 70, 178, 70, 80},
    {"Static", "Z Position", 1433, kVisible, 0, 9, 198, 50, 10},
    {"Static", "", 1434, kVisible, 0, 60, 198, 50, 10},
    {"Button", "Fix Z position", 1278, kVisible | kOwnerDraw | kTabStop, 0, 112, 196, 64, 13},
    {"Button", "Go", 1031, kVisible | kOwnerDraw | kTabStop, 0, 180, 196, 27, 13},
    {"Static", "Well", 1416, kVisible, 0, 9, 224, 30, 10},
    {"ComboBox", "", 1113, kDropDownList | kVScroll, 0, 9, 236, 36, 80},
    {"Button", "Well 1", 1321, kVisible | kOwnerDraw | kTabStop, 0, 9, 240, 36, 11},
    {"Button", "Well 2", 1322, kVisible | kOwnerDraw | kTabStop, 0, 9, 252, 36, 11},
    {"Button", "Well 3", 1323, kVisible | kOwnerDraw | kTabStop, 0, 9, 264, 36, 11},
    {"Button", "Well 4", 1324, kVisible | kOwnerDraw | kTabStop, 0, 9, 276, 36, 11},
    {"Static", "AF Mode OFF", 1514, kVisible, 0, 9, 360, 60, 10},
};

// Neither template has kVisible, so both panels start hidden. In the condition template, items
// 1132, 1412 and 1113 lack it as well and must be shown by code. Several items share a place: the
// DIA row starting at 1413 and the EPI row starting at 1473 both begin at 9, 98, and the exposure
// boxes 1116 and 1117 both stand at 70, 128. Showing both of such a pair at these positions would
// draw one over the other. The counts come from std::size, so added items are included.
constexpr ui::DialogTemplate kControlPanelDialogs[] = {
    {220, kChild | kSetFont, 0, 0, 0, 241, 400, "", "MS Shell Dlg", 8, kConditionItems, std::size(kConditionItems)},
    {246, kChild | kSetFont, 0, 0, 0, 180, 28, "", "MS Shell Dlg", 8, kModeSwitchItems, std::size(kModeSwitchItems)},
};

// The condition panel's right-click menu over a fluorescence channel button.
constexpr UINT kPopup = 0x10; // MF_POPUP
// The first number is the depth, so "FL" at 0 is the popup that holds the entry at 1. The popup's
// id is 0 because opening it sends no command; 32771 is the only command this menu can send.
constexpr ui::MenuItemTemplate kChannelMenuItems[] = {
    {0, 0, "FL", kPopup},
    {1, 32771, "&Filter settings", 0},
};
// Id 132 names the whole menu, not an entry, and differs from the capture strip's menu, 137.
constexpr ui::MenuTemplate kControlPanelMenus[] = {
    {132, kChannelMenuItems, std::size(kChannelMenuItems)},
};

} // namespace

// The arrays are private to this source file but exist for the whole run of the program, so the
// pointers stay valid. The order is dialogs, bitmaps, menus, each followed by its count. The
// dialog, bitmap and menu ids here do not repeat any of the capture strip's; keep it so when
// adding rows, since the parts are joined.
const ResourcePart kControlPanelResources = {kControlPanelDialogs, std::size(kControlPanelDialogs),
                                             kControlPanelBitmaps, std::size(kControlPanelBitmaps),
                                             kControlPanelMenus,   std::size(kControlPanelMenus)};
