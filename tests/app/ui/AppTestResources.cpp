/*
 * Keeps the bitmaps and dialogs of the window tests in constant tables and makes them loadable by
 * id while a ScopedAppTestResources object lives. Each dialog template points at its own item
 * array, and kTables points at the dialog and bitmap tables, so installing hands over one address.
 * BitmapPixel loads by id, so a test needs such an object alive before it reads a pixel of these
 * bitmaps.
 */
#include "AppTestResources.h"

#include <iterator>

namespace apptest {

namespace {

using ui::BitmapShape;
using ui::BitmapState;
using ui::Glyph;

// The rows stay in the Normal state because a test tells the bitmaps apart by face colour or size.
// The five button faces share 40 x 30, so a change of state alone keeps the size; the 64 x 24 row
// is there to make a resize visible.
constexpr ui::BitmapTemplate kBitmaps[] = {
    {IDB_NORMAL, 40, 30, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rect, RGB(60, 120, 200), RGB(255, 255, 255),
     nullptr},
    {IDB_PRESSED, 40, 30, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rect, RGB(20, 60, 120), RGB(255, 255, 255),
     nullptr},
    {IDB_HOVER, 40, 30, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rect, RGB(110, 180, 250), RGB(255, 255, 255),
     nullptr},
    {IDB_DISABLED, 40, 30, Glyph::ArrowUp, BitmapState::Normal, BitmapShape::Rect, RGB(170, 170, 170),
     RGB(230, 230, 230), nullptr},
    {IDB_CHECKED, 40, 30, Glyph::Check, BitmapState::Normal, BitmapShape::Rect, RGB(40, 160, 80), RGB(255, 255, 255),
     nullptr},
    {IDB_WIDE, 64, 24, Glyph::Eye, BitmapState::Normal, BitmapShape::Rect, RGB(200, 120, 40), RGB(255, 255, 255),
     nullptr},
    {IDB_OVERLAY, 8, 8, Glyph::Dot, BitmapState::Normal, BitmapShape::Rect, RGB(255, 0, 0), RGB(255, 255, 0), nullptr},
};

constexpr DWORD kItem = WS_VISIBLE | WS_TABSTOP;

constexpr ui::DialogItemTemplate kShowcaseItems[] = {
    {"Button", "", IDC_HOVER_UP, kItem | BS_PUSHBUTTON, 0, 8, 8, 30, 20},
    {"Button", "", IDC_HOVER_DOWN, kItem | BS_PUSHBUTTON, 0, 44, 8, 30, 20},
    {"Button", "Live", IDC_CHECK_LIVE, kItem | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, 80, 8, 40, 20},
    {"Edit", "Sample A", IDC_ENTER, kItem | ES_AUTOHSCROLL | WS_BORDER, WS_EX_CLIENTEDGE, 170, 10, 80, 14},
    {"SysListView32", "", IDC_CELLS, kItem | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER,
     WS_EX_CLIENTEDGE, 8, 46, 314, 140},
    {"Button", "OK", IDOK, kItem | BS_DEFPUSHBUTTON, 0, 272, 196, 50, 14},
};

constexpr ui::DialogItemTemplate kFormItems[] = {
    {"Edit", "", IDC_FORM_EDIT, kItem | ES_AUTOHSCROLL | WS_BORDER, WS_EX_CLIENTEDGE, 8, 8, 100, 14},
    {"SysListView32", "", IDC_FORM_LIST, kItem | LVS_REPORT | LVS_OWNERDATA | WS_BORDER, WS_EX_CLIENTEDGE, 8, 28, 150,
     60},
    {"ComboBox", "", IDC_FORM_COMBO, kItem | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 116, 8, 80, 60},
    {"Button", "OK", IDOK, kItem | BS_DEFPUSHBUTTON, 0, 150, 96, 50, 14},
};

// Item counts come from std::size, so a control added to an item array needs no change here.
constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_SHOWCASE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 330, 216, "Panel controls",
     "MS Shell Dlg", 8, kShowcaseItems, std::size(kShowcaseItems)},
    {IDD_FORM, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 210, 116, "Form",
     "MS Shell Dlg", 8, kFormItems, std::size(kFormItems)},
};

// The members are filled by position; each nullptr, 0 pair is a table without entries.
constexpr ui::ResourceTables kTables = {
    kDialogs, std::size(kDialogs), nullptr, 0, kBitmaps, std::size(kBitmaps), nullptr, 0, nullptr, 0};

} // namespace

// Construction and destruction pass the same address, and copying is deleted, so each install is
// matched by one removal.
ScopedAppTestResources::ScopedAppTestResources() { ui::InstallResources(&kTables); }
ScopedAppTestResources::~ScopedAppTestResources() { ui::RemoveResources(&kTables); }

COLORREF BitmapPixel(UINT id, int x, int y)
{
    CBitmap bitmap;
    bitmap.LoadBitmap(id);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    const COLORREF c = dc.GetPixel(x, y);
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a device context.
    dc.SelectObject(old);
    return c;
}

} // namespace apptest
