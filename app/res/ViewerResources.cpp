// The viewer panel's template (its controls are placed in pixels by the panel at initialisation,
// so the template gives only ids, kinds, texts and styles) and the pictures of its buttons.
#include "res/ResourceTables.h"
#include "res/ViewerResourceIds.h"
#include "ui/CMenu.h"

#include <iterator>

namespace {

// Holds the static tables from which the image viewer panel is built: one dialog template with its
// controls, the pictures for its buttons and time strip, and five pop-up menus. The style and
// colour constants feed the rows, each table is handed on as a pointer with its element count, and
// one ResourcePart at the end joins the three tables. That object is the one name outside the
// unnamed namespaces, so the rest is reached through it. Rows hold plain numeric ids, and those of
// the controls have to agree with the constants in ViewerResourceIds.h. The style constants carry
// the values of the Win32 window and control styles.
constexpr DWORD kChild = 0x40000000;
// Every control row sets this bit but the dialog template does not. In Win32 terms the panel is
// created hidden, and its controls come into view together once the panel itself is shown.
constexpr DWORD kVisible = 0x10000000;
// Set on a single row, the Calculate button (812), which therefore starts greyed and ignores
// clicks until it is enabled at run time. The picture table has a matching disabled face, 581,
// beside the normal 579 and the pressed 580.
constexpr DWORD kDisabled = 0x08000000;
// Both combo boxes, 800 and 910, carry this so that a list longer than its drop-down area gets a
// scroll bar. The two ScrollBar rows do not need it, because there the whole control is the bar.
constexpr DWORD kVScroll = 0x00200000;
// The Tab key stops at the zoom combo (800) and the time slider (862), the two rows with this bit.
// In a Win32 dialog the stops follow row order, so moving either row in kViewerItems can also
// change the keyboard order.
constexpr DWORD kTabStop = 0x00010000;
// A dialog style, meant for the template's style field and not for a control row: on a button the
// same bit 0x40 means an icon button (BS_ICON). It announces that the template brings its own
// font, so it belongs together with the font name and size given in kViewerDialogTemplates.
constexpr DWORD kSetFont = 0x40;
// Makes the parent paint the button, which is why the pictures further down exist. Button types
// are values in the low four bits, not separate flags, so two of them must never be joined: 0xB |
// 0x7 gives 0xF, which is neither owner-drawn nor a group box. Every Button row except the group
// box 803 uses this type.
constexpr DWORD kOwnerDraw = 0xB;
// Used by row 803 alone, the frame of the zoom group. Win32 treats a group box as a kind of
// button, hence the "Button" class on a control that cannot be pressed.
constexpr DWORD kGroupBox = 0x7;
// Centres the text of the three field-of-view statics (1393 to 1395) and of label 848. The other
// text statics, such as "Round:", add 0 instead, which is the left-aligned type.
constexpr DWORD kStaticCenter = 0x1;
// Fills the five pane statics with the system's window frame colour, normally black, so a pane has
// a dark ground before an image covers it. Static types are values as well, not flags: joined with
// kStaticCenter this gives 0x5, the grey rectangle, and the centring is lost.
constexpr DWORD kStaticBlack = 0x4;
// The user can pick an entry but not type one, so the zoom and Z combos can yield nothing but
// entries that code has put into their lists. The value 0x3 is a type of its own; 0x1 and 0x2
// alone select the other two combo box types.
constexpr DWORD kDropDownList = 0x3;
// Turns scroll bar 898 upright. The horizontal bar 1334 is written with 0, since horizontal is the
// default for the class. The meaning of this bit depends on the window class: on a Static the same
// 0x1 centres text.
constexpr DWORD kScrollVert = 0x1;
// Trackbars have their own bit for upright, so kScrollVert cannot stand in for it: 0x1 on a
// trackbar asks for automatic tick marks and leaves it horizontal. The Z slider 911 uses this,
// while the time slider 862 keeps the horizontal default.
constexpr DWORD kTrackVert = 0x2;

// Each row gives class, text, id, styles and a dummy rectangle ending in 10, 10. The ids are
// literals, so changing a constant such as IDC_VIEW_POINTS (869) means changing its row too. Texts
// do not identify a control: "Ph" stands on both 850 and 852, and "FL1/FL2" on both 236 and 880.
// The tool columns run pane 0 to 3, then the large pane, for instance 888 to 892. In texts with \x
// escapes, the next character must not be a hex digit, or the compiler takes it into the escape;
// the M of MARK ends it properly.
constexpr ui::DialogItemTemplate kViewerItems[] = {
    // The panes first: every other control lies above them.
    {"Static", "", 853, kVisible | kStaticBlack, 0, 0, 0, 10, 10},
    {"Static", "", 854, kVisible | kStaticBlack, 0, 0, 0, 10, 10},
    {"Static", "", 855, kVisible | kStaticBlack, 0, 0, 0, 10, 10},
    {"Static", "", 856, kVisible | kStaticBlack, 0, 0, 0, 10, 10},
    {"Static", "", 1230, kVisible | kStaticBlack, 0, 0, 0, 10, 10},
    {"Button", "Points", 869, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Channels", 816, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "-", 801, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"ComboBox", "", 800, kVisible | kDropDownList | kVScroll | kTabStop, 0, 0, 0, 10, 10},
    {"Button", "+", 802, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 803, kVisible | kGroupBox, 0, 0, 0, 10, 10},
    {"Button", "", 822, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 826, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 804, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 805, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 806, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "60 x 40", 1393, kVisible | kStaticCenter, 0, 0, 0, 10, 10},
    {"Static", "60 x 40", 1394, kVisible | kStaticCenter, 0, 0, 0, 10, 10},
    {"Static", "60 x 40", 1395, kVisible | kStaticCenter, 0, 0, 0, 10, 10},
    {"Button", "Ph", 850, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL1", 828, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL2", 831, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Ratio", 876, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL1/FL2", 236, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", 848, kVisible | kStaticCenter, 0, 0, 0, 10, 10},
    {"Button", "Ph_P", 851, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL1_P", 829, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL2_P", 832, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Ratio_P", 877, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL1/FL2", 880, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Ph", 852, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL1", 830, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "FL2", 833, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Ratio", 878, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 813, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 814, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 815, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 864, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 865, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 866, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 867, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 868, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "SPREAD1", 901, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "SPREAD2", 902, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "SPREAD3", 903, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "SPREAD4", 904, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "SPREAD5", 905, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 888, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 889, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 890, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 891, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 892, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 807, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 808, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 809, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 810, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 811, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 817, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 818, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 819, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 820, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 821, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 839, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 840, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 841, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 842, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 843, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 834, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 835, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 836, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 837, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 838, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 883, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 884, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 885, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 886, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 887, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 893, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 894, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 895, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 896, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 897, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 870, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 871, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 872, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 873, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 874, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 844, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 845, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 909, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 912, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 913, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"ScrollBar", "", 1334, kVisible | 0, 0, 0, 0, 10, 10},
    {"ScrollBar", "", 898, kVisible | kScrollVert, 0, 0, 0, 10, 10},
    {"Static", "", 1408, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 1409, kVisible | 0, 0, 0, 0, 10, 10},
    {"Button", "Calculate", 812, kVisible | kOwnerDraw | kDisabled, 0, 0, 0, 10, 10},
    {"Button", "||", 849, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "<", 900, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", ">", 899, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "\xe2\x96\xb2", 857, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", ">>", 863, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "MARK", 861, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "A-B", 858, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "MR", 847, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "STIMULATE\xe3\x80\x80MARK", 906, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", 846, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 823, kVisible | 0, 0, 0, 0, 10, 10},
    {"msctls_trackbar32", "", 862, kVisible | kTabStop, 0, 0, 0, 10, 10},
    {"Button", "", 859, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 860, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "Round:", 1493, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 1492, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 881, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 882, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 907, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "Stream block:", 1494, kVisible | 0, 0, 0, 0, 10, 10},
    {"Static", "", 1495, kVisible | 0, 0, 0, 0, 10, 10},
    {"Button", "", 875, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 908, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"ComboBox", "", 910, kVisible | kDropDownList | kVScroll, 0, 0, 0, 10, 10},
    {"msctls_trackbar32", "", 911, kVisible | kTrackVert, 0, 0, 0, 10, 10},
    {"Static", "Z-stack", 1533, kVisible | 0, 0, 0, 0, 10, 10},
    {"Button", "", 1026, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1020, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1057, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", 1058, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
};

// Packs a colour in the COLORREF layout, red in the lowest byte, then green, then blue. For kFace,
// 96, 120 and 150 are 0x60, 0x78 and 0x96, which gives 0x00967860. Components must lie within 0 to
// 255, as nothing is clamped: a red of 256 would set the lowest bit of green instead. Being
// constexpr, it lets the colours below be compile-time constants.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
// The general button colour, used by every picture that has no special face below. The normal,
// pressed, checked and disabled entries of one button all name this same colour, so what sets the
// states apart on screen has to come from the BitmapState value when the picture is drawn.
constexpr COLORREF kFace = Rgb(96, 120, 150);
// Face of pictures 472 to 475, two pairs of normal and checked. These entries have neither glyph
// nor text, and the pairs differ in nothing but their ids, so the caption of such a button is not
// part of its picture.
constexpr COLORREF kViewFace = Rgb(92, 140, 200);
// Face of the eight magnification pictures, a normal and a checked one each for 10x, 20x, 40x and
// 80x. The ids do not follow the magnification: 10x is 470 and 471, 20x starts at 483, 40x at 485
// and 80x at 487.
constexpr COLORREF kObjectiveFace = Rgb(120, 130, 140);
// Sets the Calculate button apart from the blue-grey controls around it. Its three pictures, 579
// to 581, share the face and the text and differ in state.
constexpr COLORREF kCalcFace = Rgb(200, 110, 60);
// Drawing colour for glyphs and texts in every picture entry, so one change here touches them all.
// The faces have to stay dark enough for white to show; a pale new face would need an ink of its
// own.
constexpr COLORREF kInk = Rgb(255, 255, 255);
// Face of picture 514, the time cursor, which is a down arrow on a 12 by 12 rectangle. Equal
// components make it a neutral dark grey.
constexpr COLORREF kCursorFace = Rgb(40, 40, 40);
// Face of picture 750, the A-B bar. That entry asks for no glyph and no text, so this colour is
// all there is to tell the bar from the strip behind it.
constexpr COLORREF kRangeFace = Rgb(60, 160, 90);
// Shared by the mark icons 557 and 558, which are both 10 by 20 and are told apart by the
// direction of their arrow, up for 557 and down for 558.
constexpr COLORREF kMarkFace = Rgb(220, 60, 60);
// Picture 560 equals 558 in size, shape and arrow, so the face colour is the one visible
// difference between the two icons. Keep this clearly distinct from kMarkFace, or they can no
// longer be told apart on the time strip.
constexpr COLORREF kStimulationFace = Rgb(40, 110, 220);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

} // namespace

namespace {

// One template, looked up by IDD_IMAGE_VIEWER (253). kChild makes the panel live inside a parent
// window, and kSetFont goes with the font name and the size 8 at the end of the row. The item
// count is taken with std::size from the array itself, so control rows can be added or removed
// without touching this entry; it compiles as long as kViewerItems stays a real array and does not
// become a pointer.
const ui::DialogTemplate kViewerDialogTemplates[] = {
    {IDD_IMAGE_VIEWER, kChild | kSetFont, 0, 0, 0, 482, 569, "", "MS Shell Dlg", 8, kViewerItems,
     std::size(kViewerItems)},
};

// Buttons of the viewer: glyph or letter on a face, one entry per state.
const ui::BitmapTemplate kViewerBitmapTemplates[] = {
    {472, 60, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kViewFace, kInk, nullptr},
    {473, 60, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kViewFace, kInk, nullptr},
    {474, 60, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kViewFace, kInk, nullptr},
    {475, 60, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kViewFace, kInk, nullptr},
    {476, 22, 22, Glyph::Minus, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {477, 22, 22, Glyph::Minus, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {478, 22, 22, Glyph::Plus, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {479, 22, 22, Glyph::Plus, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {481, 26, 26, Glyph::Dot, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {482, 26, 26, Glyph::Dot, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, nullptr},
    {670, 26, 26, Glyph::Plus, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {671, 26, 26, Glyph::Plus, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, nullptr},
    {470, 56, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kObjectiveFace, kInk, "10x"},
    {471, 56, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kObjectiveFace, kInk, "10x"},
    {487, 56, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kObjectiveFace, kInk, "80x"},
    {488, 56, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kObjectiveFace, kInk, "80x"},
    {483, 56, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kObjectiveFace, kInk, "20x"},
    {484, 56, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kObjectiveFace, kInk, "20x"},
    {485, 56, 24, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kObjectiveFace, kInk, "40x"},
    {486, 56, 24, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kObjectiveFace, kInk, "40x"},
    {501, 26, 26, Glyph::Plus, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {502, 26, 26, Glyph::Plus, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {586, 26, 26, Glyph::Minus, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {587, 26, 26, Glyph::Minus, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {579, 80, 28, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCalcFace, kInk, "Calculate"},
    {580, 80, 28, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kCalcFace, kInk, "Calculate"},
    {581, 80, 28, Glyph::None, BitmapState::Disabled, BitmapShape::Rounded, kCalcFace, kInk, "Calculate"},
    {519, 39, 39, Glyph::Pause, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {520, 39, 39, Glyph::Pause, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {537, 39, 39, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {538, 39, 39, Glyph::ArrowUp, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {527, 39, 39, Glyph::ArrowLeft, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {528, 39, 39, Glyph::ArrowLeft, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {535, 39, 39, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {536, 39, 39, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {551, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {552, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {553, 39, 39, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {554, 39, 39, Glyph::Text, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {555, 39, 39, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {556, 39, 39, Glyph::Text, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {561, 35, 35, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "MR"},
    {562, 35, 35, Glyph::Text, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "MR"},
    {563, 35, 35, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "ST"},
    {564, 35, 35, Glyph::Text, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "ST"},
    {761, 26, 20, Glyph::ArrowLeft, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {762, 26, 20, Glyph::ArrowLeft, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {763, 26, 20, Glyph::ArrowLeft, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, nullptr},
    {764, 26, 20, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {765, 26, 20, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {766, 26, 20, Glyph::ArrowRight, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, nullptr},
    {768, 20, 20, Glyph::ArrowLeft, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {769, 20, 20, Glyph::ArrowLeft, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {771, 20, 20, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {772, 20, 20, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {773, 20, 20, Glyph::ArrowRight, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, nullptr},
    {506, 26, 26, Glyph::Scale, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {508, 26, 26, Glyph::Scale, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, nullptr},
    {308, 26, 26, Glyph::Check, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "A"},
    {310, 26, 26, Glyph::Check, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "A"},
    {312, 26, 26, Glyph::Check, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, "A"},
    {314, 26, 26, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "M"},
    {316, 26, 26, Glyph::Text, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, "M"},
    {318, 26, 26, Glyph::Text, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, "M"},
    {320, 26, 26, Glyph::Cross, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {322, 26, 26, Glyph::Cross, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {324, 26, 26, Glyph::Cross, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, nullptr},
    {326, 26, 26, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "S"},
    {328, 26, 26, Glyph::Text, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, "S"},
    {330, 26, 26, Glyph::Text, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, "S"},
    {332, 26, 26, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "I"},
    {334, 26, 26, Glyph::Text, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, "I"},
    {336, 26, 26, Glyph::Text, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, "I"},
    {672, 26, 26, Glyph::Text, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "P"},
    {673, 26, 26, Glyph::Text, BitmapState::Checked, BitmapShape::Rounded, kFace, kInk, "P"},
    {701, 30, 30, Glyph::Dot, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {702, 30, 30, Glyph::Dot, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {703, 30, 30, Glyph::Dot, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, nullptr},
    {716, 30, 30, Glyph::Grid, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {717, 30, 30, Glyph::Grid, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, nullptr},
    {718, 30, 30, Glyph::Grid, BitmapState::Disabled, BitmapShape::Rounded, kFace, kInk, nullptr},
    {699, 30, 30, Glyph::Grid, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    {700, 30, 30, Glyph::Grid, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, nullptr},
    // The slow and fast playback buttons by their present setting (normal, pressed).
    {525, 39, 39, Glyph::ArrowLeft, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "0.3s"},
    {526, 39, 39, Glyph::ArrowLeft, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "0.3s"},
    {523, 39, 39, Glyph::ArrowLeft, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "0.5s"},
    {524, 39, 39, Glyph::ArrowLeft, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "0.5s"},
    {521, 39, 39, Glyph::ArrowLeft, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "1s"},
    {522, 39, 39, Glyph::ArrowLeft, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "1s"},
    {533, 39, 39, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "0.3s"},
    {534, 39, 39, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "0.3s"},
    {531, 39, 39, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "0.5s"},
    {532, 39, 39, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "0.5s"},
    {529, 39, 39, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "1s"},
    {530, 39, 39, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "1s"},
    {539, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "x2"},
    {540, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "x2"},
    {541, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "x3"},
    {542, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "x3"},
    {543, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "x5"},
    {544, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "x5"},
    {545, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "x10"},
    {546, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "x10"},
    {547, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "x20"},
    {548, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "x20"},
    {549, 39, 39, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kFace, kInk, "x30"},
    {550, 39, 39, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kFace, kInk, "x30"},
    // The time strip: cursor, A-B bar and the mark icons (outside their shape the key colour).
    {514, 12, 12, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Rect, kCursorFace, kInk, nullptr},
    {750, 8, 10, Glyph::None, BitmapState::Normal, BitmapShape::Rect, kRangeFace, kInk, nullptr},
    {557, 10, 20, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rounded, kMarkFace, kInk, nullptr},
    {558, 10, 20, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Rounded, kMarkFace, kInk, nullptr},
    {560, 10, 20, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Rounded, kStimulationFace, kInk, nullptr},
};

// The viewer's pop-up menus.
const ui::MenuItemTemplate kMarkMenuItems[] = {
    {0, 0, "Mark", MF_POPUP},
    {1, 32780, "&Edit", 0},
    {1, 32781, "&Delete", 0},
};
// Reached as menu 131. The command is labelled Delete like the one in the mark menu, but has the
// id 32779 against 32781 there, so a handler can tell from the id alone which menu was used.
const ui::MenuItemTemplate kPaneMenuItems[] = {
    {0, 0, "Delete", MF_POPUP},
    {1, 32779, "&Delete", 0},
};
// Reached as menu 130. As in the other menus, the first row is the pop-up itself, marked MF_POPUP
// with id 0, and the commands follow with a first field of 1. The heading must stay in front of
// its commands, since the rows have no other link to it.
const ui::MenuItemTemplate kColorMenuItems[] = {
    {0, 0, "Color", MF_POPUP},
    {1, 32772, "&Assignment Color", 0},
};
// Reached as menu 133. Its id 32771 is the lowest command id in the five menus. All of them lie
// above 32767, so they are clear of the viewer's control ids, but they turn negative in a signed
// 16-bit variable: 32771 would become -32765.
const ui::MenuItemTemplate kFluoMenuItems[] = {
    {0, 0, "Fluo", MF_POPUP},
    {1, 32771, "&Filter settings", 0},
};
// Reached as menu 136. The five choices have consecutive ids from 32774 for Space to 32778 for
// None, and the next id, 32779, already belongs to the pane menu. A further choice therefore needs
// an id from outside this run.
const ui::MenuItemTemplate kStimulateMenuItems[] = {
    {0, 0, "Stimulate", MF_POPUP}, {1, 32774, "&Space", 0}, {1, 32775, "&Return", 0},
    {1, 32776, "&Shift", 0},       {1, 32777, "&Tab", 0},   {1, 32778, "&None", 0},
};
// The menu ids have gaps: 130, 131, 133, 134, 136. The position in this table is thus not the id
// minus 130, and a menu has to be found by comparing ids; index 2, for example, is menu 133. Each
// entry must name the same array twice. Giving the two-row kPaneMenuItems the count of
// kStimulateMenuItems, which is 6, would make a reader run four rows past the end.
const ui::MenuTemplate kViewerMenus[] = {
    {130, kColorMenuItems, std::size(kColorMenuItems)},         {131, kPaneMenuItems, std::size(kPaneMenuItems)},
    {133, kFluoMenuItems, std::size(kFluoMenuItems)},           {134, kMarkMenuItems, std::size(kMarkMenuItems)},
    {136, kStimulateMenuItems, std::size(kStimulateMenuItems)},
};

} // namespace

// Three pairs of pointer and count, in the order dialogs, pictures, menus. The pointers stay valid
// for the whole run because the tables have static storage. A const object at namespace scope is
// private to its source file unless an extern declaration comes first, so other files can link to
// this one only if such a declaration is visible above. The picture table is not sorted, 472
// coming first and 308 much later, so a binary search by id would fail on it.
const ResourcePart kViewerResources = {kViewerDialogTemplates, std::size(kViewerDialogTemplates),
                                       kViewerBitmapTemplates, std::size(kViewerBitmapTemplates),
                                       kViewerMenus,           std::size(kViewerMenus)};
