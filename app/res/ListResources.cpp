// Templates and pictures of the point lists, the schedule pane and editor, and the position guide.
#include "res/ListResourceIds.h"
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Builds the constant tables for the setting lists, the point information and comment dialogs, the
// schedule entry editor and the position guide. Control rows feed a table of seven dialog
// templates, four of them child panes and three captioned popups, while a second table describes
// the list and button pictures. The resource part at the end publishes both tables. Many style
// values repeat with different meanings, so the window class of a row decides which constants may
// be used in it.
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kReport = 0x0001; // LVS_REPORT
constexpr DWORD kShowSelAlways = 0x0008; // LVS_SHOWSELALWAYS
// The list keeps no row data and asks its owner for each cell, so the owner must set the row
// count. The value 0x1000 means push-like on a button and want-return on an edit box, so this
// constant belongs on list rows alone.
constexpr DWORD kOwnerData = 0x1000; // LVS_OWNERDATA
constexpr DWORD kSetFont = 0x40; // DS_SETFONT
constexpr DWORD kBorder = 0x00800000;

// Red goes in the low byte and blue in the third: Rgb(190, 80, 70) gives 0x004650BE. Parts outside
// 0 to 255 would disturb their neighbours, since nothing is masked.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// Placed again in pixels by the panes; the templates give ids, kinds and texts.
constexpr ui::DialogItemTemplate kPointListItems[] = {
    {"SysListView32", "", IDC_POINT_LIST, kVisible | kTabStop | kReport | kShowSelAlways | kOwnerData | kBorder, 0, 0,
     0, 244, 94},
    {"Button", "Clear", IDC_LIST_CLEAR, kVisible | kTabStop | kOwnerDraw, 0, 199, 95, 40, 14},
};

// New starts 5 units from the left edge, and Clear ends at 199 + 40 = 239, 5 units short of the
// 244 width. Both rows of buttons end at 95 + 14 = 109, inside the template height of 110. Neither
// setting list has the single-selection style, so several rows can be selected at once.
constexpr ui::DialogItemTemplate kTimeListItems[] = {
    {"SysListView32", "", IDC_TIME_LIST, kVisible | kTabStop | kReport | kShowSelAlways | kOwnerData | kBorder, 0, 0, 0,
     244, 94},
    {"Button", "New", IDC_TIME_NEW, kVisible | kTabStop | kOwnerDraw, 0, 5, 95, 40, 14},
    {"Button", "Clear", IDC_LIST_CLEAR, kVisible | kTabStop | kOwnerDraw, 0, 199, 95, 40, 14},
};

// Put on the three sliders of the point information, which then show a value but take no mouse or
// keyboard input.
constexpr DWORD kDisabled = 0x08000000;
// Combines to 0x1009: a radio button that manages its own check mark and is drawn like a push
// button that stays down while checked.
constexpr DWORD kRadio = 0x9 | 0x1000; // BS_AUTORADIOBUTTON | BS_PUSHLIKE
constexpr DWORD kGroupBox = 0x7;
constexpr DWORD kCentre = 0x1; // SS_CENTER
// The text can still be selected and copied, and a long value scrolls sideways. A disabled box
// would allow neither.
constexpr DWORD kReadOnly = 0x800 | 0x80; // ES_READONLY | ES_AUTOHSCROLL
// Want-return makes Enter start a new line in the box instead of pressing the dialog's default
// button. The comment editor uses this without sideways scrolling, so its text wraps. The point
// information adds kReadOnly, whose sideways scrolling turns wrapping off, so long lines run past
// the edge there.
constexpr DWORD kMultiLine = 0x4 | 0x40 | 0x1000; // ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
// Marks the button that Enter presses when the focused control does not take the key itself. Both
// dialogs that use it give it to Close, whose id 1 is the standard OK id.
constexpr DWORD kDefault = 0x1; // BS_DEFPUSHBUTTON
constexpr DWORD kVScrollBar = 0x00200000;

// The radios and field-of-view texts start hidden; the dialog shows those the point uses.
constexpr ui::DialogItemTemplate kPointInfoItems[] = {
    {"Button", "Ph", IDC_INFO_PH, kRadio | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "FL1", IDC_INFO_FL1, kRadio | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "FL2", IDC_INFO_FL2, kRadio | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "", IDC_INFO_OBJECTIVE1, kRadio | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "", IDC_INFO_OBJECTIVE2, kRadio | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "", IDC_INFO_OBJECTIVE3, kRadio | kTabStop, 0, 0, 0, 40, 14},
    {"Static", "", IDC_INFO_FOV1, kCentre, 0, 0, 0, 60, 10},
    {"Static", "", IDC_INFO_FOV2, kCentre, 0, 0, 0, 60, 10},
    {"Static", "", IDC_INFO_FOV3, kCentre, 0, 0, 0, 60, 10},
    {"Button", "", IDC_INFO_FRAME, kVisible | kGroupBox, 0, 0, 0, 250, 150},
    {"Static", "DIA Lamp", IDC_INFO_DIA_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Static", "", IDC_INFO_DIA_VALUE, kVisible | kCentre, 0, 0, 0, 30, 10},
    {"msctls_trackbar32", "", IDC_INFO_DIA_SLIDER, kVisible | kDisabled, 0, 0, 0, 100, 14},
    {"Static", "Epi Lamp", IDC_INFO_EPI_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Static", "", IDC_INFO_EPI_VALUE, kVisible | kCentre, 0, 0, 0, 30, 10},
    {"msctls_trackbar32", "", IDC_INFO_EPI_SLIDER, kVisible | kDisabled, 0, 0, 0, 100, 14},
    {"Static", "Exposure time", IDC_INFO_EXPOSURE_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Edit", "", IDC_INFO_EXPOSURE, kVisible | kReadOnly | kBorder, 0, 0, 0, 80, 12},
    {"Static", "Gain", IDC_INFO_GAIN_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Static", "", IDC_INFO_GAIN_VALUE, kVisible | kCentre, 0, 0, 0, 30, 10},
    {"msctls_trackbar32", "", IDC_INFO_GAIN_SLIDER, kVisible | kDisabled, 0, 0, 0, 100, 14},
    {"Static", "Resolution", IDC_INFO_RESOLUTION_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Edit", "", IDC_INFO_RESOLUTION, kVisible | kReadOnly | kBorder, 0, 0, 0, 80, 12},
    {"Static", "Dish", IDC_INFO_DISH_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Edit", "", IDC_INFO_DISH, kVisible | kReadOnly | kBorder, 0, 0, 0, 80, 12},
    {"Static", "X", IDC_INFO_X_LABEL, kVisible, 0, 0, 0, 20, 10},
    {"Edit", "", IDC_INFO_X, kVisible | kReadOnly | kBorder, 0, 0, 0, 80, 12},
    {"Static", "Y", IDC_INFO_Y_LABEL, kVisible, 0, 0, 0, 20, 10},
    {"Edit", "", IDC_INFO_Y, kVisible | kReadOnly | kBorder, 0, 0, 0, 80, 12},
    {"Static", "Z", IDC_INFO_Z_LABEL, kVisible, 0, 0, 0, 20, 10},
    {"Edit", "", IDC_INFO_Z, kVisible | kReadOnly | kBorder, 0, 0, 0, 80, 12},
    {"Static", "Comment", IDC_COMMENT_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Edit", "", IDC_COMMENT, kVisible | kReadOnly | kMultiLine | kVScrollBar | kBorder, 0, 0, 0, 200, 30},
    {"Button", "Edit", IDC_INFO_EDIT, kVisible | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "Go", IDC_INFO_GO, kVisible | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "Delete", IDC_INFO_DELETE, kVisible | kTabStop, 0, 0, 0, 40, 14},
    {"Button", "Close", 1, kVisible | kTabStop | kDefault, 0, 0, 0, 40, 14},
};

// Uses the same comment ids as the point information but leaves out kReadOnly, so here the text
// can be changed. Ids 1 and 2 are the standard OK and Cancel; the Escape key also arrives as 2, so
// it follows the same path as the Cancel button.
constexpr ui::DialogItemTemplate kPointCommentItems[] = {
    {"Static", "Comment", IDC_COMMENT_LABEL, kVisible, 0, 0, 0, 60, 10},
    {"Edit", "", IDC_COMMENT, kVisible | kTabStop | kMultiLine | kVScrollBar | kBorder, 0, 0, 0, 160, 56},
    {"Button", "OK", 1, kVisible | kTabStop, 0, 0, 0, 60, 20},
    {"Button", "Cancel", 2, kVisible | kTabStop, 0, 0, 0, 60, 20},
};

// The user can pick an entry but not type one. The value 0x3 is also the check box type below, so
// the two constants must stay with their own classes.
constexpr DWORD kComboDropDownList = 0x3 | 0x00200000; // CBS_DROPDOWNLIST | WS_VSCROLL
constexpr DWORD kCheckBox = 0x3; // BS_AUTOCHECKBOX
// Refuses typed characters other than digits, which rules out a sign or a decimal point. It does
// not stop the box being empty or holding pasted text, so whoever reads it still has to check the
// value.
constexpr DWORD kNumber = 0x2000 | 0x80; // ES_NUMBER | ES_AUTOHSCROLL

// Cycle and total time are each a number with a unit list beside it, while the stream time has the
// fixed unit of seconds. Rounds is a static text, so it can be displayed but not entered. The hint
// and warning begin empty and take up no visible space until text is set. The height of 80 on the
// unit lists covers the opened list, not just the closed box.
constexpr ui::DialogItemTemplate kEntryItems[] = {
    {"Static", "Acquisition cycle", IDC_ENTRY_CYCLE_LABEL, kVisible, 0, 0, 0, 70, 10},
    {"Edit", "", IDC_ENTRY_CYCLE, kVisible | kTabStop | kNumber | kBorder, 0, 0, 0, 50, 12},
    {"ComboBox", "", IDC_ENTRY_CYCLE_UNIT, kVisible | kTabStop | kComboDropDownList, 0, 0, 0, 60, 80},
    {"Static", "Total time", IDC_ENTRY_TOTAL_LABEL, kVisible, 0, 0, 0, 70, 10},
    {"Edit", "", IDC_ENTRY_TOTAL, kVisible | kTabStop | kNumber | kBorder, 0, 0, 0, 50, 12},
    {"ComboBox", "", IDC_ENTRY_TOTAL_UNIT, kVisible | kTabStop | kComboDropDownList, 0, 0, 0, 60, 80},
    {"Static", "Rounds", IDC_ENTRY_ROUNDS_LABEL, kVisible, 0, 0, 0, 70, 10},
    {"Static", "", IDC_ENTRY_ROUNDS, kVisible, 0, 0, 0, 50, 10},
    {"Button", "", IDC_ENTRY_STREAM_GROUP, kVisible | kGroupBox, 0, 0, 0, 220, 32},
    {"Button", "Stream setting", IDC_ENTRY_STREAM, kVisible | kTabStop | kCheckBox, 0, 0, 0, 80, 12},
    {"Static", "Stream time", IDC_ENTRY_STREAM_LABEL, kVisible, 0, 0, 0, 50, 10},
    {"Edit", "", IDC_ENTRY_STREAM_TIME, kVisible | kTabStop | kNumber | kBorder, 0, 0, 0, 30, 12},
    {"Static", "sec", IDC_ENTRY_STREAM_UNIT, kVisible, 0, 0, 0, 20, 10},
    {"Static", "", IDC_ENTRY_HINT, kVisible, 0, 0, 0, 200, 10},
    {"Static", "", IDC_ENTRY_WARNING, kVisible | kCentre, 0, 0, 0, 240, 10},
    {"Button", "Save", IDC_ENTRY_SAVE, kVisible | kTabStop, 0, 0, 0, 60, 20},
    {"Button", "Delete", IDC_ENTRY_DELETE, kVisible | kTabStop, 0, 0, 0, 60, 20},
    {"Button", "Close", 1, kVisible | kTabStop | kDefault, 0, 0, 0, 60, 20},
};

// The single frame is 147 by 127 units, the full size of the guide's template, so the two sizes
// should change together.
constexpr ui::DialogItemTemplate kGuideItems[] = {
    {"Static", "", IDC_GUIDE_FRAME, kVisible, 0, 0, 0, 147, 127},
};

// Popup and child are exclusive window kinds, so a template takes this or kChild, not both.
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
// Gives the title bar its menu and close button, and works only together with kCaption.
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kModalFrame = 0x80; // DS_MODALFRAME

// No row has the visible bit, so a template opened as a modeless window has to be shown
// explicitly. The point text list has no controls of its own; its count is a literal 0 because
// std::size cannot measure a null pointer. The other counts follow their tables by themselves.
// Sizes are in dialog units, scaled by the 8 point font that kSetFont announces.
constexpr ui::DialogTemplate kListDialogs[] = {
    {IDD_SETTING_POINT_LIST, kChild | kSetFont, 0, 0, 0, 244, 110, "", "MS Shell Dlg", 8, kPointListItems,
     std::size(kPointListItems)},
    {IDD_SETTING_TIME_LIST, kChild | kSetFont, 0, 0, 0, 244, 110, "", "MS Shell Dlg", 8, kTimeListItems,
     std::size(kTimeListItems)},
    {IDD_POINT_TEXT_LIST, kChild | kSetFont, 0, 0, 0, 160, 120, "", "MS Shell Dlg", 8, nullptr, 0},
    {IDD_GUIDE, kChild | kSetFont, 0, 0, 0, 147, 127, "", "MS Shell Dlg", 8, kGuideItems, std::size(kGuideItems)},
    {IDD_POINT_INFO, kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 0, 0, 265, 280, "Point information",
     "MS Shell Dlg", 8, kPointInfoItems, std::size(kPointInfoItems)},
    {IDD_POINT_COMMENT, kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 0, 0, 203, 130, "Edit comment",
     "MS Shell Dlg", 8, kPointCommentItems, std::size(kPointCommentItems)},
    {IDD_TIME_LAPSE_ENTRY, kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 0, 0, 265, 160, "Timelapse",
     "MS Shell Dlg", 8, kEntryItems, std::size(kEntryItems)},
};

constexpr COLORREF kListFace = Rgb(233, 239, 240);
constexpr COLORREF kListInk = Rgb(60, 60, 60);
// Colours the cross of a row that can be deleted; kLockedInk greys the same cross where it cannot.
constexpr COLORREF kDeleteInk = Rgb(200, 60, 60);
constexpr COLORREF kLockedInk = Rgb(170, 170, 170);
constexpr COLORREF kWhite = Rgb(255, 255, 255);
// Lettering on the coloured buttons. It equals kWhite, which is the ground of the list cells, but
// is kept apart so that either can change alone.
constexpr COLORREF kInk = Rgb(255, 255, 255);
constexpr COLORREF kDeleteFace = Rgb(190, 80, 70);
constexpr COLORREF kAddFace = Rgb(70, 150, 110);
constexpr COLORREF kGoFace = Rgb(92, 140, 200);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// A normal and pressed pair repeats size, glyph, colours and text and differs in id and state, so
// an edit to one row has to be made in its partner too, or the button would change its look when
// pressed. The two delete pictures are 54 by 18, the same size as the in-process pictures for list
// cells. Rows are not in id order: Clear is 680, then come 452, 453 and 681, so a row's position
// says nothing about its id.
constexpr ui::BitmapTemplate kListBitmaps[] = {
    {IDB_LIST_DELETE, 54, 18, Glyph::Cross, BitmapState::Normal, BitmapShape::Plain, kWhite, kDeleteInk, nullptr},
    {IDB_LIST_DELETE_LOCKED, 54, 18, Glyph::Cross, BitmapState::Disabled, BitmapShape::Plain, kWhite, kLockedInk,
     nullptr},
    {IDB_CLEAR, 60, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kListFace, kListInk, "Clear"},
    {IDB_NEW, 60, 22, Glyph::Plus, BitmapState::Normal, BitmapShape::Rounded, kListFace, kListInk, "New"},
    {IDB_NEW_PRESSED, 60, 22, Glyph::Plus, BitmapState::Pressed, BitmapShape::Rounded, kListFace, kListInk, "New"},
    {IDB_CLEAR_PRESSED, 60, 22, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kListFace, kListInk, "Clear"},
    // The editors' buttons, as wide as their Close and Change pictures so that a row lines up.
    {IDB_DELETE, 116, 32, Glyph::Minus, BitmapState::Normal, BitmapShape::Rounded, kDeleteFace, kInk, "Delete"},
    {IDB_DELETE_PRESSED, 116, 32, Glyph::Minus, BitmapState::Pressed, BitmapShape::Rounded, kDeleteFace, kInk,
     "Delete"},
    {IDB_ADD, 116, 32, Glyph::Plus, BitmapState::Normal, BitmapShape::Rounded, kAddFace, kInk, "Add"},
    {IDB_ADD_PRESSED, 116, 32, Glyph::Plus, BitmapState::Pressed, BitmapShape::Rounded, kAddFace, kInk, "Add"},
    {IDB_GO, 116, 32, Glyph::ArrowRight, BitmapState::Normal, BitmapShape::Rounded, kGoFace, kInk, "Go"},
    {IDB_GO_PRESSED, 116, 32, Glyph::ArrowRight, BitmapState::Pressed, BitmapShape::Rounded, kGoFace, kInk, "Go"},
    {IDB_EDIT_COMMENT, 70, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kListFace, kListInk, "Edit"},
    {IDB_EDIT_COMMENT_PRESSED, 70, 22, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kListFace, kListInk,
     "Edit"},
};

} // namespace

// Pairs each table with its own length; a new dialog or picture row is counted without any change
// here. The pointers refer to static tables and are not to be freed.
const ResourcePart kListResources = {kListDialogs, std::size(kListDialogs), kListBitmaps, std::size(kListBitmaps)};
