/*
 * Provides what the interface tests share: starting the toolkit, running its event loop, finding
 * the widget behind a window handle, and a set of test resources. The helpers forward to the
 * layer's test driver and core. The resources are constant arrays that build on each other, items
 * into dialogs and entries into menus, and meet in kTables. ScopedTestResources installs that
 * table for its lifetime, so loads by test id work only while one exists.
 */
#include "UiTestSupport.h"

#include "LayerCore.h"
#include "ui/TestDriver.h"

#include <QEventLoop>

#include <iterator>

namespace uitest {

QApplication& App()
{
    // Has to come first, since qApp points to an application only once the toolkit has started.
    // Tests call App at their start, so this runs many times in one process.
    ui::test::StartToolkit();
    return *qApp;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    return ui::test::WaitUntil(done, bound);
}

void Flush() { ui::test::Flush(); }

QWidget* WidgetOf(HWND hwnd) { return ui::detail::WidgetOf(hwnd); }

namespace {

// Shared by the controls that the Tab key should reach; the label, group box, second radio button
// and progress bar do without WS_TABSTOP.
constexpr DWORD kItem = WS_VISIBLE | WS_TABSTOP;

// Positions and sizes are in dialog units, not pixels. The order matters: it is the tab order, and
// WS_GROUP starts a group that runs to the next one. The first radio button opens a group, the
// second joins it, and the combo box ends it, so the two radio buttons exclude each other.
constexpr ui::DialogItemTemplate kItems[] = {
    {"Static", "&Name:", IDC_LABEL, WS_VISIBLE | SS_LEFT, 0, 7, 9, 40, 10},
    {"Edit", "", IDC_EDIT, kItem | ES_AUTOHSCROLL | WS_BORDER, WS_EX_CLIENTEDGE, 50, 7, 100, 14},
    {"Edit", "12", IDC_NUMBER, kItem | ES_AUTOHSCROLL | WS_BORDER, WS_EX_CLIENTEDGE, 160, 7, 40, 14},
    {"Button", "Options", IDC_GROUP, WS_VISIBLE | BS_GROUPBOX, 0, 7, 26, 196, 52},
    {"Button", "&Autofocus", IDC_CHECK, kItem | BS_AUTOCHECKBOX, 0, 14, 38, 80, 10},
    {"Button", "Phase contrast", IDC_RADIO1, kItem | WS_GROUP | BS_AUTORADIOBUTTON, 0, 14, 50, 80, 10},
    {"Button", "Fluorescence", IDC_RADIO2, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 14, 62, 80, 10},
    {"ComboBox", "", IDC_COMBO, kItem | WS_GROUP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 110, 38, 86, 60},
    {"msctls_trackbar32", "", IDC_SLIDER, kItem, 0, 110, 56, 86, 14},
    {"SysListView32", "", IDC_LIST, kItem | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER,
     WS_EX_CLIENTEDGE, 7, 84, 196, 60},
    {"msctls_progress32", "", IDC_PROGRESS, WS_VISIBLE, 0, 7, 150, 140, 8},
    {"Button", "", IDC_PICTURE, kItem | BS_OWNERDRAW, 0, 160, 148, 32, 20},
    {"Button", "OK", IDOK, kItem | BS_DEFPUSHBUTTON, 0, 100, 166, 50, 14},
    {"Button", "Cancel", IDCANCEL, kItem | BS_PUSHBUTTON, 0, 153, 166, 50, 14},
};

// The size is in dialog units, which depend on the font, so changing the font rescales the whole
// dialog. The lowest buttons end at 166 + 14 = 180, inside the height of 186.
constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_TEST, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 210, 186, "Test dialog",
     "MS Shell Dlg", 8, kItems, std::size(kItems)},
};

// The two pictures differ only in id and state. The size of 48 by 30 is repeated in the drawing
// code of the screenshot test and must change with it.
constexpr ui::BitmapTemplate kBitmaps[] = {
    {IDB_TEST_BUTTON, 48, 30, ui::Glyph::ArrowUp, ui::BitmapState::Normal, ui::BitmapShape::Rounded, RGB(90, 140, 200),
     RGB(255, 255, 255), nullptr},
    {IDB_TEST_BUTTON_PRESSED, 48, 30, ui::Glyph::ArrowUp, ui::BitmapState::Pressed, ui::BitmapShape::Rounded,
     RGB(90, 140, 200), RGB(255, 255, 255), nullptr},
};

// The leading number is the nesting depth: "Point" at 0 is the popup and the entries at 1 belong
// to it. The entry with id 0 and no text is the separator. The menu tests rely on 3102 starting
// grayed and 3103 starting checked.
constexpr ui::MenuItemTemplate kMenuItems[] = {
    {0, 0, "Point", MF_POPUP},           {1, 3101, "Register", 0}, {1, 3102, "Delete", MF_GRAYED}, {1, 0, nullptr, 0},
    {1, 3103, "Show marks", MF_CHECKED},
};
constexpr ui::MenuTemplate kMenus[] = {{IDR_TEST_MENU, kMenuItems, std::size(kMenuItems)}};

// The message box test expects this text word for word.
constexpr ui::StringTemplate kStrings[] = {{IDS_TEST, "Stage moved."}};

// Pointer and count pairs in the field order of ui::ResourceTables; the null pointer with count 0
// leaves one kind empty. The closing colour is the key for rounded bitmaps, and PictureButton
// leaves out the same value.
constexpr ui::ResourceTables kTables = {kDialogs,
                                        std::size(kDialogs),
                                        kMenus,
                                        std::size(kMenus),
                                        kBitmaps,
                                        std::size(kBitmaps),
                                        nullptr,
                                        0,
                                        kStrings,
                                        std::size(kStrings),
                                        RGB(0xF1, 0xD6, 0xD2)};

} // namespace

// Registers the table by address, and the destructor removes it by the same address. Tests declare
// this object before their windows and menus, so it is destroyed after them.
ScopedTestResources::ScopedTestResources() { ui::InstallResources(&kTables); }
ScopedTestResources::~ScopedTestResources() { ui::RemoveResources(&kTables); }

} // namespace uitest
