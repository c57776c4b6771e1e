/*
 * Implements the control wrapper classes mostly by turning each call into a window message:
 * arguments are packed into the matching Win32 structure, sent to the control's handle, and the
 * result is cast back. Owner-drawn buttons and statics work the other way round, with WM_DRAWITEM
 * arriving in OnChildNotify and passed on to a virtual DrawItem. The image lists at the end send
 * no messages; they keep their pictures as QImage cells behind the HIMAGELIST handle. Their
 * wrappers either own that handle or merely refer to it, and both drawing methods end in
 * ImageList_DrawEx.
 */
#include "LayerCore.h"

#include <QPainter>

#include <cstring>

using namespace ui::detail;

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, WC_BUTTON, caption, style | WS_CHILD, rect, parent, id);
}

// Does nothing by default, so an owner-drawn button stays blank unless a subclass overrides this,
// as CBitmapButton does.
void CButton::DrawItem(LPDRAWITEMSTRUCT) { }

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The owner-draw request is answered here and reported as handled with TRUE; everything else
    // keeps the base class behaviour. lParam carries the DRAWITEMSTRUCT pointer.
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT idNormal, UINT idSelected, UINT idFocus, UINT idDisabled)
{
    // All four are dropped first, so reloading with fewer ids cannot leave a picture from the
    // previous set. If the normal bitmap then fails to load, the button has no picture at all.
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    if (!m_bitmap.LoadBitmap(idNormal))
        return FALSE;
    // The state pictures are optional: an id of 0 or a failed load does not fail the call, because
    // DrawItem falls back to the normal bitmap.
    if (idSelected)
        m_bitmapSel.LoadBitmap(idSelected);
    if (idFocus)
        m_bitmapFocus.LoadBitmap(idFocus);
    if (idDisabled)
        m_bitmapDisabled.LoadBitmap(idDisabled);
    return TRUE;
}

BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent)
{
    if (!SubclassDlgItem(id, parent))
        return FALSE;
    // The button type bits are exchanged for owner-draw, which is what makes the button ask for
    // DrawItem. SizeToContent needs the normal bitmap, so LoadBitmaps has to come before AutoLoad
    // for the size to be adjusted.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    SizeToContent();
    return TRUE;
}

void CBitmapButton::SizeToContent()
{
    BITMAP bm{};
    if (m_bitmap.GetBitmap(&bm))
        SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // Selected comes before focus and focus before disabled. A state without its own picture falls
    // through to the next test: a pressed, focused button with no selected bitmap shows the focus
    // one, and with neither it shows the normal one.
    CBitmap* bitmap = &m_bitmap;
    if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject)
        bitmap = &m_bitmapSel;
    else if ((dis->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject)
        bitmap = &m_bitmapFocus;
    else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
        bitmap = &m_bitmapDisabled;
    if (!bitmap->m_hObject)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(bitmap);
    BITMAP bm{};
    bitmap->GetBitmap(&bm);
    dc->BitBlt(dis->rcItem.left, dis->rcItem.top, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    // The previous bitmap goes back in before mem is destroyed, since a GDI bitmap should not stay
    // selected in a device context that is going away.
    mem.SelectObject(old);
}

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, WC_STATIC, text, style | WS_CHILD, rect, parent, id);
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) { }

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(WS_EX_CLIENTEDGE, WC_EDIT, "", style | WS_CHILD, rect, parent, id);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, WC_COMBOBOX, "", style | WS_CHILD, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const
{
    // The length is asked for first and sizes the buffer; a negative answer means there is no such
    // entry, and the text is emptied. For "Red" the length is 3, the buffer takes 4 bytes for the
    // terminator, and the resize cuts it back to 3.
    const int n = GetLBTextLen(index);
    if (n < 0) {
        text.Empty();
        return;
    }
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(n));
    text = CString(std::move(buffer));
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", style | WS_CHILD, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const
{
    const int n = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
    if (n < 0) {
        text.Empty();
        return;
    }
    // Same scheme as CComboBox::GetLBText: one byte extra for the terminator the control writes,
    // removed again before the string is moved out.
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(n));
    text = CString(std::move(buffer));
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "", style | WS_CHILD, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCSTR heading, int format, int width, int subItem)
{
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.fmt = format;
    c.pszText = const_cast<LPSTR>(heading);
    // A negative width or subItem means "not given": its mask bit stays off, so the control
    // ignores the field. With -1 for both, only heading and format are sent.
    if (width >= 0) {
        c.mask |= LVCF_WIDTH;
        c.cx = width;
    }
    if (subItem >= 0) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = subItem;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int item, LPCSTR text, int image)
{
    LVITEM it{};
    // A negative image leaves LVIF_IMAGE off, so the iImage value stored below is not read.
    it.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    it.iItem = item;
    it.pszText = const_cast<LPSTR>(text);
    it.iImage = image;
    return InsertItem(&it);
}

int CListCtrl::InsertItem(const LVITEM* item)
{
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CListCtrl::DeleteItem(int item)
{
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text)
{
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<LPSTR>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    // The text is limited to 1023 bytes plus the terminator, and longer text is cut. The buffer
    // starts zeroed, so a message that writes nothing yields an empty string.
    char buffer[1024] = {};
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = buffer;
    it.cchTextMax = sizeof(buffer);
    SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return CString(buffer);
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    it.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    // The zeroed structure makes a failed query return 0, which a caller cannot tell from an item
    // whose stored data is 0.
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return static_cast<DWORD_PTR>(it.lParam);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    LVITEM it{};
    it.state = state;
    // Only the state bits named in mask change; the item's other bits are kept.
    it.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetSelectedCount() const
{
    int n = 0;
    // Each search starts after the last hit, with -1 standing for the place before the first item.
    // With items 1 and 4 selected the calls give 1, 4 and then -1, so the count is 2.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        ++n;
    return n;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const
{
    // The rectangle is input as well as output: the message reads from left which part of the item
    // is wanted, then overwrites it with the answer. It must be set before sending.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int area, CRect& rect) const
{
    // Here the request travels in two fields, the subitem in top and the wanted area in left. The
    // message replaces both with the resulting rectangle.
    rect.top = subItem;
    rect.left = area;
    return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item),
                                         reinterpret_cast<LPARAM>(static_cast<RECT*>(&rect))));
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const
{
    LVHITTESTINFO info{};
    info.pt = pt;
    // The item index comes from the subitem test; flags may be null when the caller does not need
    // to know which part was hit.
    const int item = SubItemHitTest(&info);
    if (flags)
        *flags = info.flags;
    return item;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which)
{
    // A null list sends a null handle, which takes the image list away from the control. The
    // returned wrapper is for the list that was set before, or null if there was none.
    return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(
        LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr))));
}

CImageList* CListCtrl::GetImageList(int which) const
{
    return CImageList::FromHandle(
        reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which))));
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    return static_cast<CHeaderCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))));
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, TRACKBAR_CLASS, "", style | WS_CHILD, rect, parent, id);
}
BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, UPDOWN_CLASS, "", style | WS_CHILD, rect, parent, id);
}
BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, PROGRESS_CLASS, "", style | WS_CHILD, rect, parent, id);
}
BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, WC_SCROLLBAR, "", style | WS_CHILD, rect, parent, id);
}
BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, WC_TABCONTROL, "", style | WS_CHILD, rect, parent, id);
}

int CTabCtrl::InsertItem(int index, LPCSTR text)
{
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(text);
    return static_cast<int>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    // A tooltip is a popup rather than a child, so parent becomes its owner. It starts with an
    // empty rectangle.
    return CreateEx(0, TOOLTIPS_CLASS, "", style | WS_POPUP, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, LPCRECT toolRect, UINT_PTR toolId)
{
    TOOLINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = wnd ? wnd->m_hWnd : nullptr;
    info.uId = toolId;
    // With a rectangle the tool is a region of the window, known by toolId. Without one the whole
    // window is the tool: its handle replaces toolId as the id, and TTF_IDISHWND says so.
    if (toolRect) {
        info.rect = *toolRect;
    } else {
        info.uFlags = TTF_IDISHWND;
        info.uId = reinterpret_cast<UINT_PTR>(info.hwnd);
        if (wnd)
            wnd->GetClientRect(&info.rect);
    }
    info.lpszText = const_cast<LPSTR>(text);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId)
{
    TOOLINFO info{};
    info.hwnd = wnd ? wnd->m_hWnd : nullptr;
    // An id of 0 means the whole-window tool, which AddTool registered under the window's handle.
    info.uId = toolId ? toolId : reinterpret_cast<UINT_PTR>(info.hwnd);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR toolId)
{
    TOOLINFO info{};
    info.hwnd = wnd ? wnd->m_hWnd : nullptr;
    info.uId = toolId;
    info.lpszText = const_cast<LPSTR>(text);
    // A toolId of 0 can mean a whole-window tool or a region whose id really is 0. The handle is
    // used as the id only if the tooltip has a whole-window record for this window; otherwise 0 is
    // sent as given.
    if (WindowData* d = Data(m_hWnd))
        for (const ToolRecord& t : d->tools)
            if (t.hwnd == info.hwnd && t.id == reinterpret_cast<UINT_PTR>(info.hwnd) && (t.flags & TTF_IDISHWND) &&
                !toolId)
                info.uId = t.id;
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

CString CToolTipCtrl::GetShownText() const
{
    WindowData* d = Data(m_hWnd);
    return d ? CString(d->shownTip) : CString();
}

// ---- image lists -------------------------------------------------------------------------------

struct HIMAGELIST__ {
    // Size of one cell. Every picture in images is cut to exactly this size by Add.
    int cx = 16;
    int cy = 16;
    std::vector<QImage> images; // with transparency where the mask said so
    COLORREF bk = CLR_NONE;
};

CImageList::~CImageList()
{
    // Temporary wrappers come from FromHandle and only refer to a list, so they must not delete
    // it.
    if (!m_temporary)
        DeleteImageList();
}

CImageList* CImageList::FromHandle(HIMAGELIST list)
{
    if (!list)
        return nullptr;
    static std::unordered_map<HIMAGELIST, std::unique_ptr<CImageList>> wrappers;
    // There is one wrapper per handle, and the map owns it: repeated calls return the same
    // pointer, and callers must not delete it.
    auto& slot = wrappers[list];
    if (!slot) {
        slot = std::make_unique<CImageList>();
        slot->m_hImageList = list;
        slot->m_temporary = true;
    }
    return slot.get();
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    DeleteImageList();
    // The size is kept at 1 or more because Add steps through the bitmap by cx, and a step of 0
    // would never end. The flags and the two counts are ignored, as the vector grows by itself.
    m_hImageList = new HIMAGELIST__{std::max(1, cx), std::max(1, cy), {}, CLR_NONE};
    return TRUE;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask)
{
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapId))
        return FALSE;
    BITMAP bm{};
    bitmap.GetBitmap(&bm);
    // The bitmap is a horizontal strip: its full height becomes the cell height, and cx decides
    // how many pictures it holds.
    Create(cx, bm.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 0);
    return Add(&bitmap, mask) >= 0;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    delete std::exchange(m_hImageList, nullptr);
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask)
{
    if (!m_hImageList || !bitmap)
        return -1;
    const QImage* src = BitmapImage(static_cast<HBITMAP>(bitmap->m_hObject));
    const QImage* m = mask ? BitmapImage(static_cast<HBITMAP>(mask->m_hObject)) : nullptr;
    if (!src)
        return -1;
    const int first = static_cast<int>(m_hImageList->images.size());
    // Cuts whole cells from left to right and drops a narrower rest. A strip 50 pixels wide with
    // cx 16 gives cells at 0, 16 and 32; the next would end at 64, so the last 2 pixels are not
    // used.
    for (int x = 0; x + m_hImageList->cx <= src->width(); x += m_hImageList->cx) {
        // The conversion to ARGB32 gives each cell an alpha channel and 32-bit pixels, which the
        // colour-key Add and the blending in ImageList_DrawEx rely on when they read scan lines as
        // QRgb.
        QImage part = src->copy(x, 0, m_hImageList->cx, m_hImageList->cy).convertToFormat(QImage::Format_ARGB32);
        // The mask is laid out like the strip, hence the x offset. A mask pixel that is not black
        // makes the cell's pixel fully transparent; pixels beyond the mask's edge stay as they
        // are.
        if (m)
            for (int y = 0; y < part.height(); ++y)
                for (int px = 0; px < part.width(); ++px)
                    if (m->rect().contains(x + px, y) && (m->pixel(x + px, y) & 0xFFFFFF))
                        part.setPixel(px, y, 0);
        m_hImageList->images.push_back(part);
    }
    return first;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask)
{
    const int first = Add(bitmap, static_cast<CBitmap*>(nullptr));
    if (first < 0)
        return first;
    // COLORREF keeps red in the low byte while QRgb keeps it high, so the key is converted before
    // comparing: RGB(255, 128, 0) is 0x0080FF as COLORREF and 0xFF8000 here. Alpha is masked off
    // on both sides.
    const QRgb key = ToQColor(mask).rgb() & 0xFFFFFF;
    // Starts at the first new picture, so those added earlier with another key colour are not
    // touched.
    for (size_t i = static_cast<size_t>(first); i < m_hImageList->images.size(); ++i) {
        QImage& img = m_hImageList->images[i];
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    return first;
}

int CImageList::GetImageCount() const { return m_hImageList ? static_cast<int>(m_hImageList->images.size()) : 0; }

BOOL CImageList::Remove(int index)
{
    if (!m_hImageList)
        return FALSE;
    // Any negative index empties the list but keeps the handle and cell size. Removing a single
    // picture moves the later ones down: after Remove(1), the former picture 2 is number 1.
    if (index < 0) {
        m_hImageList->images.clear();
        return TRUE;
    }
    if (index >= GetImageCount())
        return FALSE;
    m_hImageList->images.erase(m_hImageList->images.begin() + index);
    return TRUE;
}

COLORREF CImageList::SetBkColor(COLORREF color)
{
    // Returns the colour that was set before, or CLR_NONE when there is no list.
    return m_hImageList ? std::exchange(m_hImageList->bk, color) : CLR_NONE;
}
COLORREF CImageList::GetBkColor() const { return m_hImageList ? m_hImageList->bk : CLR_NONE; }

BOOL CImageList::Draw(CDC* dc, int image, POINT pt, UINT style)
{
    // The zero sizes ask for the full cell, and CLR_DEFAULT leaves the background to the list and
    // the tint to the system highlight colour.
    return ImageList_DrawEx(m_hImageList, image, dc ? dc->m_hDC : nullptr, pt.x, pt.y, 0, 0, CLR_DEFAULT, CLR_DEFAULT,
                            style);
}

BOOL CImageList::DrawEx(CDC* dc, int image, POINT pt, SIZE size, COLORREF bk, COLORREF fg, UINT style)
{
    return ImageList_DrawEx(m_hImageList, image, dc ? dc->m_hDC : nullptr, pt.x, pt.y, size.cx, size.cy, bk, fg, style);
}

BOOL CImageList::GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    // For an existing list both pointers must be valid, since both are written.
    if (!list)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int image, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style)
{
    QPainter* p = PainterOf(hdc);
    // Nothing is drawn without a painter for the device context, and an index outside the list
    // fails instead of reading past the vector.
    if (!list || !p || image < 0 || image >= static_cast<int>(list->images.size()))
        return FALSE;
    const QImage& img = list->images[static_cast<size_t>(image)];
    // The sizes clip and never scale. For a cell 16 wide, dx 8 draws the left half, dx 40 still
    // draws 16, and 0 or less draws all of it.
    const int w = dx > 0 ? std::min(dx, img.width()) : img.width();
    const int h = dy > 0 ? std::min(dy, img.height()) : img.height();
    // CLR_DEFAULT takes the list's own colour. If that is CLR_NONE nothing is filled, and what was
    // already painted shows through the transparent pixels.
    const COLORREF background = bk == CLR_DEFAULT ? list->bk : bk;
    if (background != CLR_NONE && background != CLR_DEFAULT)
        p->fillRect(QRect(x, y, w, h), ToQColor(background));
    p->drawImage(QPoint(x, y), img, QRect(0, 0, w, h));
    if (style & (ILD_BLEND50 | ILD_BLEND25)) {
        // Blending tints the image's own pixels with the foreground (selection) colour.
        QImage tint = img.copy(0, 0, w, h);
        const QColor c = ToQColor(fg == CLR_DEFAULT || fg == CLR_NONE ? ::GetSysColor(COLOR_HIGHLIGHT) : fg);
        // About half or a quarter of 255. ILD_BLEND50 wins when both bits are set.
        const int alpha = (style & ILD_BLEND50) ? 128 : 64;
        for (int row = 0; row < tint.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(tint.scanLine(row));
            // Fully transparent pixels are skipped, so the tint follows the picture's outline
            // instead of covering the whole cell. It works on a copy, which leaves the stored
            // picture unchanged.
            for (int col = 0; col < tint.width(); ++col)
                if (qAlpha(line[col]))
                    line[col] = qRgba(c.red(), c.green(), c.blue(), alpha);
        }
        p->drawImage(QPoint(x, y), tint);
    }
    return TRUE;
}
