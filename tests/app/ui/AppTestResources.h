// Bitmaps of the foundation window tests: one face colour per button state, so a state is seen by
// the colour the button shows.
#pragma once

#include "ui/Afx.h"

namespace apptest {

constexpr UINT IDB_NORMAL = 9501;
constexpr UINT IDB_PRESSED = 9502;
constexpr UINT IDB_HOVER = 9503;
constexpr UINT IDB_DISABLED = 9504;
constexpr UINT IDB_CHECKED = 9505;
constexpr UINT IDB_WIDE = 9506;
constexpr UINT IDB_OVERLAY = 9507;
constexpr UINT IDD_SHOWCASE = 9510;
constexpr int IDC_HOVER_UP = 2101;
constexpr int IDC_HOVER_DOWN = 2102;
constexpr int IDC_CHECK_LIVE = 2103;
constexpr int IDC_CELLS = 2104;
constexpr int IDC_ENTER = 2105;
// A small form: an edit, a list view, a drop-down list and the default OK button.
constexpr UINT IDD_FORM = 9511;
constexpr int IDC_FORM_EDIT = 2106;
constexpr int IDC_FORM_LIST = 2107;
constexpr int IDC_FORM_COMBO = 2108;

class ScopedAppTestResources {
public:
    ScopedAppTestResources();
    ~ScopedAppTestResources();
    ScopedAppTestResources(const ScopedAppTestResources&) = delete;
    ScopedAppTestResources& operator=(const ScopedAppTestResources&) = delete;
};

// The colour a bitmap shows at (x, y).
COLORREF BitmapPixel(UINT id, int x, int y);

} // namespace apptest
