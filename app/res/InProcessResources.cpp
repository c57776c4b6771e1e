// Templates and pictures of the in-process panel and its list panes; the acquired panel shares the
// panel's pictures.
#include "res/InProcessResourceIds.h"
#include "res/ListResourceIds.h"
#include "res/ResourceTables.h"

#include <iterator>

namespace {

// Builds constant tables for the in-process panel, its two list panes and the pictures drawn on
// them. Style bits are ORed into control rows, the rows are gathered into three child dialog
// templates, and sizes, glyphs, states and colours are combined into bitmap rows. The resource
// part at the end exposes both tables with their lengths, which makes it the one way in from
// outside. A row is identified by its id, so a control, template or picture keeps its identity
// when its row moves.
constexpr DWORD kChild = 0x40000000;
// The Drug tab and the second status text leave this bit out, so both are created hidden and stay
// so until they are shown at run time.
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
// This is a button type held in the low four bits, not an independent flag. ORing in another
// button type would give a different value or be swallowed: 0xB | 0x1 is still 0xB.
constexpr DWORD kOwnerDraw = 0xB;
constexpr DWORD kBorder = 0x00800000;
constexpr DWORD kStaticBitmap = 0xE;
// A static control without this bit lets mouse clicks pass to the window behind it. The saturation
// icon carries it, so clicks on the icon are reported to the panel.
constexpr DWORD kNotify = 0x100;
constexpr DWORD kReport = 0x1;
constexpr DWORD kSingleSel = 0x4;
constexpr DWORD kShowSelAlways = 0x8;
// A list with this style stores no rows. Its owner sets the row count and answers a request for
// each cell it draws, so changed data appears only after the list is told to redraw. The style has
// to be set at creation.
constexpr DWORD kOwnerData = 0x1000;
constexpr DWORD kNoColumnHeader = 0x4000;
// The header stays visible but cannot be clicked. The time list uses this, while the point list
// drops the header altogether with kNoColumnHeader.
constexpr DWORD kNoSortHeader = 0x8000;

// The panel places every control in pixels; the template gives ids, kinds and fixed texts.
constexpr ui::DialogItemTemplate kPanelItems[] = {
    {"Static", "  File name", IDC_PROC_FILE_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_FILE, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_TAB_POINTS, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_TAB_TIME, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_TAB_CELL_NAME, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_TAB_DRUG, kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_PAGE_FRAME, kVisible | kStaticBitmap, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_START, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_FINISH, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_LINE_START, kVisible | kStaticBitmap, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_LINE_END, kVisible | kStaticBitmap, 0, 0, 0, 10, 10},
    {"Static", "Time line", IDC_PROC_LINE_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"msctls_progress32", "", IDC_PROC_PROGRESS, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Number of rounds", IDC_PROC_ROUNDS_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_ROUNDS, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Passage of time", IDC_PROC_PASSAGE_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_PASSAGE, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_STATUS, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_STATUS2, 0, 0, 0, 0, 10, 10},
    {"Static", "Temperature log", IDC_PROC_TEMPERATURE_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_TEMPERATURE_LOG, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Static", "AF Mode OFF", IDC_PROC_AF_OFF, kVisible, 0, 0, 0, 10, 10},
    {"Static", "Saturation", IDC_PROC_SATURATION_LABEL, kVisible, 0, 0, 0, 10, 10},
    {"Static", "", IDC_PROC_SATURATION_ICON, kVisible | kStaticBitmap | kNotify, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_PAUSE, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_STOP, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_PRINT, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
    {"Button", "", IDC_PROC_SAVE, kVisible | kOwnerDraw, 0, 0, 0, 10, 10},
};

// The list is 244 by 109 units, exactly the size of its pane template, so no room is left for
// buttons. kShowSelAlways keeps the selected row marked while the focus is elsewhere; the time
// list does without it.
constexpr ui::DialogItemTemplate kPointListItems[] = {
    {"SysListView32", "", IDC_POINT_LIST,
     kVisible | kTabStop | kReport | kSingleSel | kShowSelAlways | kOwnerData | kNoColumnHeader | kBorder, 0, 0, 0, 244,
     109},
};

// The list ends at 94 and the button starts at 95 with height 14, so the row ends at 109, the
// height of the pane template.
constexpr ui::DialogItemTemplate kTimeListItems[] = {
    {"SysListView32", "", IDC_TIME_LIST,
     kVisible | kTabStop | kReport | kSingleSel | kOwnerData | kNoSortHeader | kBorder, 0, 0, 0, 244, 94},
    {"Button", "New", IDC_TIME_NEW, kVisible | kTabStop | kOwnerDraw, 0, 5, 95, 40, 14},
};

// All three are child windows and need a parent when created. None carries the visible bit, so
// creation alone does not show them. kSetFont goes with the font name and point size in each row,
// and the dialog units scale with that font. Item counts come from std::size, so adding a control
// row needs no second edit.
constexpr ui::DialogTemplate kInProcessDialogs[] = {
    {IDD_IN_PROCESS_PANEL, kChild | kSetFont, 0, 0, 0, 257, 395, "", "MS Shell Dlg", 8, kPanelItems,
     std::size(kPanelItems)},
    {IDD_IN_PROCESS_POINT_LIST, kChild | kSetFont, 0, 0, 0, 244, 109, "", "MS Shell Dlg", 8, kPointListItems,
     std::size(kPointListItems)},
    {IDD_IN_PROCESS_TIME_LIST, kChild | kSetFont, 0, 0, 0, 244, 109, "", "MS Shell Dlg", 8, kTimeListItems,
     std::size(kTimeListItems)},
};

// Packs red into the lowest byte, as COLORREF expects: Rgb(200, 70, 60) gives 0x003C46C8. Nothing
// is masked, so each part must be 0 to 255; a red of 256 would spill into green.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
// Also serves as the ink of the pending picture, which has neither glyph nor text, so that cell is
// plain white.
constexpr COLORREF kWhite = Rgb(255, 255, 255);
constexpr COLORREF kFrameInk = Rgb(170, 190, 200);
// Shared by the unchecked Drug tab and by the Print and Save buttons, so a change here recolours
// all of them.
constexpr COLORREF kTabFace = Rgb(120, 130, 140);
constexpr COLORREF kTabCheckedFace = Rgb(92, 140, 200);
// Has the same value as kTabCheckedFace but is separate, so the buttons can change without the
// checked tab.
constexpr COLORREF kButtonFace = Rgb(92, 140, 200);
constexpr COLORREF kStopFace = Rgb(200, 70, 60);
constexpr COLORREF kInk = Rgb(255, 255, 255);
constexpr COLORREF kListInk = Rgb(60, 60, 60);
// Colours the Stop text of a point and also the dot of the current schedule block.
constexpr COLORREF kStopInk = Rgb(200, 60, 60);
// Colours the Resume text of a point and also the check mark of a finished schedule block.
constexpr COLORREF kResumeInk = Rgb(40, 150, 60);
constexpr COLORREF kWarningFace = Rgb(230, 160, 40);

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// The white ground behind the times and status, the time line's end mark, the saturation icon, the
// Drug tab, the run's buttons; the point and schedule pictures of the panes.
constexpr ui::BitmapTemplate kInProcessBitmaps[] = {
    {IDB_PROC_BACKGROUND, 372, 218, Glyph::None, BitmapState::Normal, BitmapShape::Rect, kWhite, kFrameInk, nullptr},
    {IDB_TIME_LINE_MARK, 12, 10, Glyph::ArrowDown, BitmapState::Normal, BitmapShape::Plain, kWhite, kListInk, nullptr},
    {IDB_SATURATION_ICON, 32, 32, Glyph::Text, BitmapState::Normal, BitmapShape::Circle, kWarningFace, kInk, "S"},
    {IDB_TAB_DRUG, 60, 22, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kTabFace, kInk, "Drug"},
    {IDB_TAB_DRUG_CHECKED, 60, 22, Glyph::None, BitmapState::Checked, BitmapShape::Rounded, kTabCheckedFace, kInk,
     "Drug"},
    {IDB_TEMPERATURE_LOG, 28, 28, Glyph::Scale, BitmapState::Normal, BitmapShape::Rounded, kButtonFace, kInk, nullptr},
    {IDB_TEMPERATURE_LOG_PRESSED, 28, 28, Glyph::Scale, BitmapState::Pressed, BitmapShape::Rounded, kButtonFace, kInk,
     nullptr},
    {IDB_PAUSE, 136, 60, Glyph::Pause, BitmapState::Normal, BitmapShape::Rounded, kButtonFace, kInk, "Pause"},
    {IDB_PAUSE_CHECKED, 136, 60, Glyph::Play, BitmapState::Checked, BitmapShape::Rounded, kButtonFace, kInk, "Pause"},
    {IDB_STOP, 136, 60, Glyph::Stop, BitmapState::Normal, BitmapShape::Rounded, kStopFace, kInk, "Stop"},
    {IDB_STOP_PRESSED, 136, 60, Glyph::Stop, BitmapState::Pressed, BitmapShape::Rounded, kStopFace, kInk, "Stop"},
    {IDB_PRINT, 120, 40, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kTabFace, kInk, "Print"},
    {IDB_PRINT_PRESSED, 120, 40, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kTabFace, kInk, "Print"},
    {IDB_SAVE_IMAGES, 120, 40, Glyph::None, BitmapState::Normal, BitmapShape::Rounded, kTabFace, kInk, "Save"},
    {IDB_SAVE_IMAGES_PRESSED, 120, 40, Glyph::None, BitmapState::Pressed, BitmapShape::Rounded, kTabFace, kInk, "Save"},
    {IDB_POINT_STOP, 54, 18, Glyph::None, BitmapState::Normal, BitmapShape::Plain, kWhite, kStopInk, "Stop"},
    {IDB_POINT_RESUME, 54, 18, Glyph::None, BitmapState::Normal, BitmapShape::Plain, kWhite, kResumeInk, "Resume"},
    {IDB_POINT_SPARE, 54, 18, Glyph::None, BitmapState::Disabled, BitmapShape::Plain, kWhite, kListInk, nullptr},
    {IDB_BLOCK_DONE, 54, 18, Glyph::Check, BitmapState::Normal, BitmapShape::Plain, kWhite, kResumeInk, nullptr},
    {IDB_BLOCK_CURRENT, 54, 18, Glyph::Dot, BitmapState::Normal, BitmapShape::Plain, kWhite, kStopInk, nullptr},
    {IDB_BLOCK_PENDING, 54, 18, Glyph::None, BitmapState::Normal, BitmapShape::Plain, kWhite, kWhite, nullptr},
};

} // namespace

// The tables have internal linkage but static lifetime, so the pointers stored here remain valid
// for the whole run.
const ResourcePart kInProcessResources = {kInProcessDialogs, std::size(kInProcessDialogs), kInProcessBitmaps,
                                          std::size(kInProcessBitmaps)};
