// Templates and pictures of the setting panel and of the panes and dialogs it opens. The panels
// place their controls in pixels at initialisation, so the templates give ids, kinds, texts and
// styles.
#include "res/ResourceTables.h"
#include "res/SetPanelResourceIds.h"

#include <iterator>

namespace {

// These are the Windows style bits under local names. The upper 16 bits mean the same for most
// windows, while the lower 16 are read by each control class in its own way, so a low value must
// only be given to the class it was defined for.
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
// A dialog style. The same 0x80 on an edit control is kAutoHScroll below.
constexpr DWORD kModalFrame = 0x80;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kBorder = 0x00800000;
// Lets the Tab key stop at a control. On a captioned top-level window the same bit means a
// maximise box, so it belongs in item styles and not in the dialog styles.
constexpr DWORD kTabStop = 0x00010000;
// Says that the template carries a font size and face name, which is why each dialog entry below
// that sets it gives 8 and MS Shell Dlg.
constexpr DWORD kSetFont = 0x40;
// A button type held in the low four bits, not an independent flag. Combining it with another type
// loses that type: 0xB | 0x3 is still 0xB. The parent paints the button when it gets the draw
// message.
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kReport = 0x1;
constexpr DWORD kSingleSel = 0x4;
constexpr DWORD kShowSelAlways = 0x8;
// Makes the list virtual: it stores a row count but no row texts, and asks its parent for each
// text as it draws. The owner has to set the count and answer those requests, or the rows stay
// blank.
constexpr DWORD kOwnerData = 0x1000;
constexpr DWORD kNoColumnHeader = 0x4000;
constexpr DWORD kAutoHScroll = 0x80;
// A static control type from the low five bits, so it can't be joined with kStaticRight: 0x12 |
// 0x2 is 0x12 again and the alignment is lost.
constexpr DWORD kEtchedFrame = 0x12;
constexpr DWORD kSunken = 0x1000;
// Lets a static control take the mouse and report clicks to its parent. Without it the mouse
// passes through to the window behind.
constexpr DWORD kNotify = 0x100;
constexpr DWORD kStaticRight = 0x2;
// On a text label this centres a single line vertically, which keeps a caption level with the edit
// beside it when both get the same height.
constexpr DWORD kCenterImage = 0x200;

// Style of the two lists in the names pane: one selectable row, a selection that stays visible
// without focus, no header and virtual rows. The bits add up to 0x1081500D.
constexpr DWORD kList =
    kVisible | kBorder | kTabStop | kReport | kSingleSel | kShowSelAlways | kOwnerData | kNoColumnHeader;
constexpr DWORD kEdit = kVisible | kBorder | kTabStop | kAutoHScroll;
// Right-aligned so that the caption ends next to the edit that follows it.
constexpr DWORD kLabel = kVisible | kStaticRight | kCenterImage;

// The order of the items is also their stacking and Tab order. Each starts as a 10 by 10 box at
// the origin, so an item added here lies on top of the others until the pane's initialisation
// places it too. The Dimension caption has kNotify, so it can report clicks as well as show text.
constexpr ui::DialogItemTemplate kCellNamePaneItems[] = {
    {"SysListView32", "", IDC_NAMES_LIST, kList, 0, 0, 0, 10, 10},
    {"Static", "", IDC_NAMES_SEPARATOR, kVisible | kEtchedFrame, 0, 0, 0, 10, 10},
    {"Static", "Dimension", IDC_DIMENSION_LABEL, kVisible | kNotify, 0, 0, 0, 10, 10},
    {"SysListView32", "", IDC_QUADRANT_LIST, kList, 0, 0, 0, 10, 10},
    {"Static", "", IDC_DIMENSION_FRAME, kVisible | kEtchedFrame, 0, 0, 0, 10, 10},
};

// Each label stands directly before its edit, and the edits follow each other in Tab order as
// sample, cell and user. Close has the standard id 1, the command a dialog also receives for Enter
// when it has no default button, while Change has an id of its own.
constexpr ui::DialogItemTemplate kCellNameItems[] = {
    {"Static", "", IDC_EDITOR_FRAME, kVisible | kSunken, 0, 0, 0, 10, 10},
    {"Static", "Sample name", IDC_SAMPLE_LABEL, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_SAMPLE_NAME, kEdit, 0, 0, 0, 10, 10},
    {"Static", "Cell name", IDC_CELL_LABEL, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_CELL_NAME, kEdit, 0, 0, 0, 10, 10},
    {"Static", "User name", IDC_USER_LABEL, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_USER_NAME, kEdit, 0, 0, 0, 10, 10},
    {"Button", "Change", IDC_CHANGE, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Close", 1 /* IDOK */, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
};

// Built like the name editor, with the same frame, Change and Close ids, but with four label and
// edit pairs whose ids are computed. For the third quadrant the offsets are 4 and 2, giving label
// 1380 + 4 = 1384 and edit 1140 + 2 = 1142. Keep both offsets in step when changing a pair.
constexpr ui::DialogItemTemplate kDimensionItems[] = {
    {"Static", "", IDC_EDITOR_FRAME, kVisible | kSunken, 0, 0, 0, 10, 10},
    {"Static", "First quadrant", IDC_QUADRANT_LABEL_FIRST, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_QUADRANT_NAME_FIRST, kEdit, 0, 0, 0, 10, 10},
    {"Static", "Second quadrant", IDC_QUADRANT_LABEL_FIRST + 2, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_QUADRANT_NAME_FIRST + 1, kEdit, 0, 0, 0, 10, 10},
    {"Static", "Third quadrant", IDC_QUADRANT_LABEL_FIRST + 4, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_QUADRANT_NAME_FIRST + 2, kEdit, 0, 0, 0, 10, 10},
    {"Static", "Fourth quadrant", IDC_QUADRANT_LABEL_FIRST + 6, kLabel, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_QUADRANT_NAME_FIRST + 3, kEdit, 0, 0, 0, 10, 10},
    {"Button", "Change", IDC_CHANGE, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "Close", 1 /* IDOK */, kVisible | kTabStop | kOwnerDraw, 0, 0, 0, 10, 10},
};

// The list spells out its styles instead of using kList because it keeps its column header;
// otherwise the bits are the same. Start is the default button, so Enter triggers it. Back has the
// standard cancel id 2, so Esc and the title bar's close box reach the dialog as the same command.
constexpr ui::DialogItemTemplate kConfirmationItems[] = {
    {"Static", "Total rounds", IDC_CONFIRM_ROUNDS_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_CONFIRM_ROUNDS, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Total time", IDC_CONFIRM_TIME_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_CONFIRM_TIME, kVisible, 0, 0, 0, 10, 10},
    {"SysListView32", "", IDC_CONFIRM_LIST,
     kVisible | kBorder | kTabStop | kReport | kSingleSel | kShowSelAlways | kOwnerData, 0, 0, 0, 10, 10},
    {"Button", "Start time-lapse", 1 /* IDOK */, kVisible | kTabStop | 0x1 /* default */, 0, 0, 0, 10, 10},
    {"Static", "", IDC_CONFIRM_SIZE, kVisible | kCenterImage, 0, 0, 0, 10, 10},
    {"Button", "Back to setting", 2 /* IDCANCEL */, kVisible | kTabStop, 0, 0, 0, 10, 10},
};

// Windows flips the check mark on a click by itself, so the handler only has to read the new
// state. Like kOwnerDraw it is a button type, and the two can't be combined.
constexpr DWORD kCheckBox = 0x3; // automatic check box
// The edit refuses typed characters other than digits, so no sign or decimal point can be typed.
// Pasted text is not filtered. It is set on the Down and Up counts but not on the step size, which
// is in um.
constexpr DWORD kNumber = 0x2000;
constexpr DWORD kSpin = 0x2 | 0x20; // right-aligned, arrow keys

// The user edits the step size and the numbers of steps down and up. From and To are static texts,
// so they only display what the pane writes there. The two sequence buttons have no text here
// because their pictures carry it, "Z > Ch" and "Ch > Z". The message text starts empty.
constexpr ui::DialogItemTemplate kZStackItems[] = {
    {"Button", "Register points with Z-stack", IDC_ZSTACK_ADD, kVisible | kTabStop | kCheckBox, 0, 0, 0, 10, 10},
    {"Button", "Independent steps", IDC_ZSTACK_INDEPENDENT, kVisible | kTabStop | kCheckBox, 0, 0, 0, 10, 10},
    {"Static", "Step:", IDC_ZSTACK_STEP_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_ZSTACK_STEP, kEdit, 0, 0, 0, 10, 10},
    {"msctls_updown32", "", IDC_ZSTACK_STEP_SPIN, kVisible | kSpin, 0, 0, 0, 10, 10},
    {"Static", "um", IDC_ZSTACK_STEP_UNIT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Down:", IDC_ZSTACK_DOWN_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_ZSTACK_DOWN, kEdit | kNumber, 0, 0, 0, 10, 10},
    {"msctls_updown32", "", IDC_ZSTACK_DOWN_SPIN, kVisible | kSpin, 0, 0, 0, 10, 10},
    {"Static", "steps", IDC_ZSTACK_DOWN_UNIT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Up:", IDC_ZSTACK_UP_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Edit", "", IDC_ZSTACK_UP, kEdit | kNumber, 0, 0, 0, 10, 10},
    {"msctls_updown32", "", IDC_ZSTACK_UP_SPIN, kVisible | kSpin, 0, 0, 0, 10, 10},
    {"Static", "steps", IDC_ZSTACK_UP_UNIT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "From:", IDC_ZSTACK_FROM_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_ZSTACK_LOWEST, kVisible | kStaticRight, 0, 0, 0, 10, 10},
    {"Static", "um", IDC_ZSTACK_FROM_UNIT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "To:", IDC_ZSTACK_TO_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_ZSTACK_HIGHEST, kVisible | kStaticRight, 0, 0, 0, 10, 10},
    {"Static", "um", IDC_ZSTACK_TO_UNIT, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Z-stack sequence", IDC_ZSTACK_SEQUENCE_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", IDC_ZSTACK_SEQUENCE_ZFIRST, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_ZSTACK_SEQUENCE_CHFIRST, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", IDC_ZSTACK_MESSAGE, kVisible, 0, 0, 0, 10, 10},
};

// A static control of this type shows a picture in place of text and takes its size from the
// picture it is given.
constexpr DWORD kStaticBitmap = 0xE;

// The tabs are separate owner-drawn buttons rather than a tab control, so the panel itself has to
// keep track of which one is selected. None of the buttons has kTabStop, so the Tab key doesn't
// stop at them. The warning icon has kNotify because a plain static picture gets no mouse
// messages.
constexpr ui::DialogItemTemplate kSettingItems[] = {
    {"Button", "Execute Timelapse", IDC_EXECUTE, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PANE_FRAME, kVisible | kStaticBitmap, 0, 0, 0, 10, 10},
    {"Button", "", IDC_TAB_POINTS, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_TAB_TIME, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_TAB_CELL_NAME, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_TAB_ZSTACK, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", IDC_WARNING_ICON, kVisible | kStaticBitmap | kNotify, 0, 0, 0, 10, 10},
    {"Button", "", IDC_LOAD, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_SAVE, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_REGISTER, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
};

// The bits add up to 0x80C800C0. kVisible is left out here: a modal dialog is shown by Windows
// once its initialisation has run, so the user doesn't see the controls being moved into place.
constexpr DWORD kModal = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;

// The entries are not in id order, so a search can't rely on sorting. The child panes lack
// kVisible and stay hidden until code shows them. Sizes are in dialog units, which depend on the
// font: with base units of 6 by 13 pixels, 244 by 109 becomes 244 * 6 / 4 = 366 by 109 * 13 / 8 =
// 177 pixels. The counts come from std::size, so they follow when an item is added.
const ui::DialogTemplate kSetPanelDialogs[] = {
    {IDD_CELL_NAME_PANE, kChild | kSetFont, 0, 0, 0, 244, 109, "", "MS Shell Dlg", 8, kCellNamePaneItems,
     std::size(kCellNamePaneItems)},
    {IDD_CELL_NAME, kModal, 0, 0, 0, 263, 114, "Cell name etc...", "MS Shell Dlg", 8, kCellNameItems,
     std::size(kCellNameItems)},
    {IDD_CONFIRMATION, kModal, 0, 0, 0, 328, 234, "Confirmation window", "MS Shell Dlg", 8, kConfirmationItems,
     std::size(kConfirmationItems)},
    {IDD_ZSTACK_PANE, kChild | kSetFont, 0, 0, 0, 244, 109, "", "MS Shell Dlg", 8, kZStackItems,
     std::size(kZStackItems)},
    {IDD_TIMELAPSE_SETTING, kChild | kSetFont, 0, 0, 0, 254, 197, "", "MS Shell Dlg", 8, kSettingItems,
     std::size(kSettingItems)},
    {IDD_DIMENSION, kModal, 0, 0, 0, 263, 134, "Dimension", "MS Shell Dlg", 8, kDimensionItems,
     std::size(kDimensionItems)},
};

// Red goes in the lowest byte, as COLORREF wants: Rgb(120, 130, 140) gives 0x8C8278. Nothing is
// masked, so each part must be from 0 to 255; a red of 256 would turn up as one step of green.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
constexpr COLORREF kCloseFace = Rgb(120, 130, 140);
// Besides the Change, Execute and Register buttons, this blue marks the checked state of the tabs
// and sequence buttons, whose unchecked pictures use kCloseFace.
constexpr COLORREF kChangeFace = Rgb(92, 140, 200);
constexpr COLORREF kInk = Rgb(255, 255, 255);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// Pictures of one button share a size, so swapping them on a state change needs no new layout;
// Restart also matches Execute at 120 by 40. The id order differs by family: a pressed picture is
// the normal id plus one (445, 446), a checked tab is the normal id minus one (614, 613), and
// Register adds a disabled picture at plus two (729). Z Stack has a further unchecked picture,
// 679, with a check glyph. A null caption leaves the picture without text.
const ui::BitmapTemplate kSetPanelBitmaps[] = {
    {IDB_CLOSE, 122, 30, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Close"},
    {IDB_CLOSE_PRESSED, 122, 30, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kCloseFace, kInk, "Close"},
    {IDB_CHANGE, 122, 30, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kChangeFace, kInk, "Change"},
    {IDB_CHANGE_PRESSED, 122, 30, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kChangeFace, kInk, "Change"},
    {IDB_ZSTACK_FIRST, 86, 26, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Z > Ch"},
    {IDB_ZSTACK_FIRST_CHECKED, 86, 26, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk,
     "Z > Ch"},
    {IDB_CHANNEL_FIRST, 86, 26, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Ch > Z"},
    {IDB_CHANNEL_FIRST_CHECKED, 86, 26, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk,
     "Ch > Z"},
    // The setting panel: Execute, Load, Save, Register, the four tabs, the warning icon, the pane frame.
    {442, 120, 40, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kChangeFace, kInk, "Execute Timelapse"},
    {443, 120, 40, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kChangeFace, kInk, "Execute Timelapse"},
    {733, 120, 40, Glyph::Play, BitmapState::Normal, BitmapShape::Rounded, kChangeFace, kInk, "Restart"},
    {734, 120, 40, Glyph::Play, BitmapState::Pressed, BitmapShape::Rounded, kChangeFace, kInk, "Restart"},
    {445, 72, 26, Glyph::Folder, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Load"},
    {446, 72, 26, Glyph::Folder, BitmapState::Pressed, BitmapShape::Rounded, kCloseFace, kInk, "Load"},
    {450, 72, 26, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Save"},
    {451, 72, 26, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kCloseFace, kInk, "Save"},
    {727, 92, 30, Glyph::Plus, BitmapState::Normal, BitmapShape::Rounded, kChangeFace, kInk, "Register"},
    {728, 92, 30, Glyph::Plus, BitmapState::Pressed, BitmapShape::Rounded, kChangeFace, kInk, "Register"},
    {729, 92, 30, Glyph::Plus, BitmapState::Disabled, BitmapShape::Rounded, kChangeFace, kInk, "Register"},
    {614, 60, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Points"},
    {613, 60, 22, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk, "Points"},
    {616, 54, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Time"},
    {615, 54, 22, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk, "Time"},
    {720, 62, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Stream"},
    {719, 62, 22, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk, "Stream"},
    {618, 132, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Cell name etc..."},
    {617, 132, 22, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk, "Cell name etc..."},
    {677, 70, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Z Stack"},
    {676, 70, 22, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kChangeFace, kInk, "Z Stack"},
    {679, 70, 22, Glyph::Check, BitmapState::Normal, BitmapShape::Rounded, kCloseFace, kInk, "Z Stack"},
    {IDB_WARNING_ICON, 24, 24, Glyph::Text, BitmapState::Normal, BitmapShape::Circle, Rgb(230, 160, 40), kInk, "!"},
    {IDB_PANE_FRAME, 372, 170, Glyph::None, BitmapState::Normal, BitmapShape::Rect, Rgb(255, 255, 255),
     Rgb(170, 190, 200), nullptr},
};

} // namespace

// Holds pointers to the tables above and their lengths, not copies, which works because the tables
// live as long as the program. A const at namespace scope is private to its file unless declared
// extern beforehand, so that declaration has to come before this line for other files to link to
// it.
const ResourcePart kSetPanelResources = {kSetPanelDialogs, std::size(kSetPanelDialogs), kSetPanelBitmaps,
                                         std::size(kSetPanelBitmaps)};
