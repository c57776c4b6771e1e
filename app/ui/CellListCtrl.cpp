/*
 * Runs a report list whose cells are described on demand by the parent window. Drawing, hit
 * testing, redrawing and text requests all start from GetCellInfo, which resets one shared record,
 * fills in the selection and hot state and has the parent complete it by message. LayoutCell
 * splits the cell into check box, image and text, so what is drawn and what is hit agree. Clicks
 * go back to the parent as a CellHit, and tooltip text comes from the same record. As the record
 * is reused, a reference to it holds only until the next GetCellInfo call.
 */
#include "CellListCtrl.h"

#include "AppMessages.h"
#include "BitmapButtons.h"
#include "WaitUtil.h"

#include <algorithm>
#include <cstring>

namespace {

COLORREF Pick(COLORREF chosen, int sysColor) { return chosen == kCellDefaultColor ? ::GetSysColor(sysColor) : chosen; }

// The state image number lives in bits 12 to 15: 1 gives 0x1000 and 2 gives 0x2000.
constexpr UINT StateImage(UINT index) { return index << 12; }

constexpr size_t kTooltipCharacters = 80;

// The text up to `count` characters, never cutting a UTF-8 sequence.
std::string FirstCharacters(const std::string& text, size_t count)
{
    // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it. A two-byte
    // letter such as C3 A9 thus counts as one character, and 80 characters may take up to 320
    // bytes.
    size_t end = 0;
    for (size_t n = 0; end < text.size() && n < count; ++n) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

} // namespace

void CListCellInfo::Reset()
{
    const int keepItem = item;
    const int keepSubItem = subItem;
    *this = CListCellInfo();
    item = keepItem;
    subItem = keepSubItem;
}

CellLayout LayoutCell(const CRect& cell, bool hasCheckBox, bool centreCheckBox, bool hasImage, CSize imageSize,
                      bool centreImage)
{
    // For a cell from 0 to 100 across and 0 to 20 down, with a check box on the left and a 16 by
    // 16 image, the box takes 0 to 20, the image 20 to 36 across and 2 to 18 down, and the text
    // the rest from 36 to 100.
    CellLayout layout;
    const int h = cell.Height();
    if (hasCheckBox) {
        if (centreCheckBox) {
            // The odd pixel goes to the right.
            const int centre = (cell.left + cell.right) / 2;
            layout.checkBox = CRect(centre - h / 2, cell.top, centre + (h - h / 2), cell.bottom);
        } else {
            layout.checkBox = CRect(cell.left, cell.top, cell.left + h, cell.bottom);
        }
        // Starts at the cell's edge even when the box is centred, so the strip to its left gets a
        // background too.
        layout.checkArea = CRect(cell.left, cell.top, layout.checkBox.right, cell.bottom);
    }
    const int start = hasCheckBox ? layout.checkBox.right : cell.left + 1;
    if (hasImage) {
        const int w = std::max(0, std::min<int>(imageSize.cx, cell.right - start));
        const int ih = std::min<int>(imageSize.cy, h);
        const int x = centreImage ? start + std::max(0, (cell.right - start - w) / 2) : start;
        const int y = std::max<int>(cell.top, cell.top + (h - ih) / 2);
        layout.image = CRect(x, y, x + w, y + ih);
        // A centred image claims the rest of the cell, which leaves the text rectangle empty.
        layout.imageArea = CRect(start, cell.top, centreImage ? cell.right : layout.image.right, cell.bottom);
    }
    const int textLeft = hasImage ? layout.imageArea.right : hasCheckBox ? layout.checkBox.right : cell.left;
    layout.text = CRect(std::min<int>(textLeft, cell.right), cell.top, cell.right, cell.bottom);
    return layout;
}

std::string EscapeAmpersands(const std::string& text)
{
    // DrawText takes a single & as the mark of an underlined letter and a pair as a plain one, so
    // A&B must be passed as A&&B.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

COLORREF CellTextColor(const CListCellInfo& info, bool focused)
{
    // Selection comes before hot tracking, except in a plain cell, which is coloured as if not
    // selected.
    if (!info.plain && info.selected)
        return info.selectedTextColor != kCellDefaultColor ? info.selectedTextColor
            : focused                                      ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                           : ::GetSysColor(COLOR_WINDOWTEXT);
    if (info.hot)
        return Pick(info.hotTextColor, COLOR_HOTLIGHT);
    return Pick(info.textColor, COLOR_WINDOWTEXT);
}

COLORREF CellBackColor(const CListCellInfo& info, bool focused, bool unselected)
{
    // The caller passes unselected for a part that must not show the highlight while the cell
    // itself stays selected.
    if (unselected || !info.selected)
        return Pick(info.backColor, COLOR_WINDOW);
    if (focused)
        return Pick(info.selectedBackColorFocus, COLOR_HIGHLIGHT);
    return Pick(info.selectedBackColorNoFocus, info.hot ? COLOR_HOTLIGHT : COLOR_BTNFACE);
}

BEGIN_MESSAGE_MAP(CCellListCtrl, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(LVN_HOTTRACK, OnHotTrack)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CCellListCtrl::CCellListCtrl() : m_cell(std::make_unique<CListCellInfo>()) { }
CCellListCtrl::~CCellListCtrl() = default;

void CCellListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    // Cell tooltips come from the records (OnToolHitTest).
    EnableToolTips(TRUE);
}

bool CCellListCtrl::Focused() const { return ::GetFocus() == m_hWnd; }
bool CCellListCtrl::FullRowSelect() const { return (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0; }

CListCellInfo& CCellListCtrl::GetCellInfo(int item, int subItem)
{
    CListCellInfo& info = *m_cell;
    info.Reset();
    info.item = item;
    info.subItem = subItem;
    bool selected = (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // Without full-row selection only the first column shows as selected, although the item state
    // covers the row.
    if (selected && subItem != 0 && !FullRowSelect())
        selected = false;
    info.selected = selected && (Focused() || (GetStyle() & LVS_SHOWSELALWAYS));
    info.hot = GetHotItem() == item;
    info.imageList = GetImageList(LVSIL_SMALL);
    if (!FullRowSelect())
        info.imagePlain = true;
    // SendMessage returns after the parent has handled it, so the record is complete here. It
    // comes last so that the parent can override the values set above.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_TEVOK_LIST_CELL, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&info));
    return info;
}

bool CCellListCtrl::CellRect(int item, int subItem, CRect& rect) const
{
    CHeaderCtrl* header = GetHeaderCtrl();
    const int columns = header ? header->GetItemCount() : 0;
    if (item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= std::max(1, columns))
        return false;
    if (!GetSubItemRect(item, subItem, LVIR_BOUNDS, rect))
        return false;
    // For column 0 LVIR_BOUNDS gives the whole row, so the right edge is cut back to where column
    // 1 starts; otherwise drawing the first cell would cover the others.
    if (subItem == 0 && columns >= 2) {
        CRect next;
        if (GetSubItemRect(item, 1, LVIR_BOUNDS, next))
            rect.right = next.left;
    }
    return true;
}

CSize CCellListCtrl::ImageSize(const CListCellInfo& info) const
{
    int cx = 0;
    int cy = 0;
    if (info.imageList)
        info.imageList->GetIconSize(&cx, &cy);
    return CSize(cx, cy);
}

CellLayout CCellListCtrl::Layout(const CListCellInfo& info, const CRect& cell) const
{
    const bool hasImage = info.imageIndex != -1 && info.imageList;
    return LayoutCell(cell, info.hasCheckBox, info.centreCheckBox, hasImage, ImageSize(info), info.centreImage);
}

bool CCellListCtrl::HitTestCell(CPoint point, CellHit& hit)
{
    LVHITTESTINFO test{};
    test.pt = point;
    SubItemHitTest(&test);
    if (test.iItem < 0)
        return false;
    CRect cell;
    if (!CellRect(test.iItem, test.iSubItem, cell))
        return false;
    // Leaves the shared record filled for the cell that was hit, which the tooltip branch of
    // OnNotify relies on.
    const CListCellInfo& info = GetCellInfo(test.iItem, test.iSubItem);
    const CellLayout layout = Layout(info, cell);
    hit = CellHit{};
    hit.item = test.iItem;
    hit.subItem = test.iSubItem;
    hit.onCheckBox = info.hasCheckBox && layout.checkBox.PtInRect(point) ? 1 : 0;
    hit.onImage = info.imageIndex != -1 && info.imageList && layout.image.PtInRect(point) ? 1 : 0;
    hit.x = point.x - layout.image.left;
    hit.y = point.y - layout.image.top;
    return true;
}

void CCellListCtrl::RedrawCells(int first, int last, int subItem, BOOL erase, Part part)
{
    const int count = GetItemCount();
    if (count <= 0)
        return;
    const int top = GetTopIndex();
    // GetCountPerPage counts fully visible rows, so the sum includes one row that may be cut off:
    // top 10 with 5 per page gives 15. The clamp to count - 1 keeps it inside the list.
    const int bottom = std::min(top + GetCountPerPage(), count - 1);
    const int from = std::max(first, top);
    const int to = std::min(last, bottom);
    for (int row = from; row <= to; ++row) {
        CRect cell;
        if (!CellRect(row, subItem, cell))
            continue;
        const CellLayout layout = Layout(GetCellInfo(row, subItem), cell);
        const CRect& area = part == Part::Image ? layout.image
            : part == Part::Check               ? layout.checkBox
            : part == Part::Text                ? layout.text
                                                : cell;
        if (!area.IsRectEmpty())
            InvalidateRect(area, erase);
    }
}

void CCellListCtrl::RedrawCellImages(int first, int last, int subItem, BOOL erase)
{
    RedrawCells(first, last, subItem, erase, Part::Image);
}

void CCellListCtrl::RedrawCellChecks(int first, int last, int subItem, BOOL erase)
{
    RedrawCells(first, last, subItem, erase, Part::Check);
}

BOOL CCellListCtrl::LoadBitmap(UINT id)
{
    // The old picture is dropped first, so after a failed load there is none and DrawOverlay draws
    // nothing.
    m_overlay.DeleteObject();
    if (!m_overlay.LoadMappedBitmap(id))
        return FALSE;
    BITMAP bm{};
    m_overlay.GetBitmap(&bm);
    m_overlayWidth = bm.bmWidth;
    m_overlayHeight = bm.bmHeight;
    return TRUE;
}

void CCellListCtrl::OnCustomDraw(NMHDR* nm, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    switch (cd->nmcd.dwDrawStage) {
    // Each stage asks for the next finer one, down to single cells; if one of these answers is
    // missing, DrawCell is not reached. CDRF_SKIPDEFAULT then keeps the list from painting over
    // the result.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_ITEMPREPAINT: *result = CDRF_NOTIFYSUBITEMDRAW; return;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        DrawCell(*CDC::FromHandle(cd->nmcd.hdc), static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem);
        *result = CDRF_SKIPDEFAULT;
        return;
    default: *result = CDRF_DODEFAULT; return;
    }
}

void CCellListCtrl::DrawCell(CDC& dc, int item, int subItem)
{
    CRect cell;
    if (!CellRect(item, subItem, cell))
        return;
    const CListCellInfo& info = GetCellInfo(item, subItem);
    const bool focused = Focused();
    const CellLayout layout = Layout(info, cell);
    auto fill = [&](const CRect& area, COLORREF color) {
        if (color != CLR_NONE && !area.IsRectEmpty())
            dc.FillSolidRect(area, color);
    };

    if (info.hasCheckBox) {
        fill(layout.checkArea, CellBackColor(info, focused, info.checkPlain || info.plain));
        CRect square(layout.checkBox);
        dc.DrawFrameControl(square, DFC_BUTTON, DFCS_BUTTONCHECK | static_cast<UINT>(info.checkState));
    }

    if (info.imageIndex != -1 && info.imageList) {
        const COLORREF back = CellBackColor(info, focused, info.imagePlain || info.plain);
        fill(layout.imageArea, back);
        // The image list fills transparent pixels with its background colour, so it is set to the
        // cell's and put back afterwards, as the list may be used elsewhere.
        const COLORREF oldBack = info.imageList->SetBkColor(back);
        const CPoint at = layout.image.TopLeft();
        if (info.imageFrame) {
            info.imageList->Draw(&dc, info.imageIndex, at, ILD_NORMAL);
            CPen pen(PS_SOLID, 4, RGB(0, 127, 255));
            CPen* oldPen = dc.SelectObject(&pen);
            CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
            CRect frame(layout.image);
            // A 4-pixel pen reaches 2 pixels to either side of its line, so the frame is pulled in
            // to stay on the image. Right and bottom need just 1, since Rectangle already stops a
            // pixel short there.
            frame.DeflateRect(2, 2, 1, 1);
            dc.Rectangle(frame);
            dc.SelectObject(oldBrush);
            dc.SelectObject(oldPen);
        } else if (!info.plain && info.selected && info.imageBlendStyle != 0) {
            info.imageList->DrawEx(&dc, info.imageIndex, at, layout.image.Size(), back,
                                   CellBackColor(info, focused, false), static_cast<UINT>(info.imageBlendStyle));
        } else {
            info.imageList->Draw(&dc, info.imageIndex, at, ILD_NORMAL);
        }
        info.imageList->SetBkColor(oldBack);
        if (info.imageOverlay)
            DrawOverlay(dc, layout.image, info.overlayCorner);
    }

    const bool fullRow = FullRowSelect();
    // Without full-row selection this strip keeps the normal colour, while textBack below still
    // uses the selected one, so the highlight shows only behind the letters.
    fill(layout.text, CellBackColor(info, focused, info.plain || !fullRow));
    if (info.text.empty())
        return;
    CRect textRect(layout.text);
    textRect.left += 2;
    const std::string shown = EscapeAmpersands(info.text);
    LVCOLUMN column{};
    column.mask = LVCF_FMT;
    UINT align = DT_LEFT;
    if (GetColumn(subItem, &column)) {
        const int justify = column.fmt & LVCFMT_JUSTIFYMASK;
        align = justify == LVCFMT_RIGHT ? DT_RIGHT : justify == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    }
    const COLORREF textBack = CellBackColor(info, focused, info.plain);
    dc.SetTextColor(CellTextColor(info, focused));
    if (textBack == CLR_NONE) {
        dc.SetBkMode(TRANSPARENT);
    } else {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(textBack);
    }
    CFont* previous = nullptr;
    if (CFont* font = GetFont())
        previous = dc.SelectObject(font);
    dc.DrawText(shown.c_str(), static_cast<int>(shown.size()), textRect,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align);
    if (previous) // the control's own drawing goes on with this DC
        dc.SelectObject(previous);
}

void CCellListCtrl::DrawOverlay(CDC& dc, const CRect& image, int corner)
{
    if (!m_overlay.GetSafeHandle())
        return;
    int x = image.left;
    int y = image.top;
    switch (corner) {
    case 1: x = image.right - m_overlayWidth; break;
    case 2: y = image.bottom - m_overlayHeight; break;
    case 3:
        x = image.right - m_overlayWidth;
        y = image.bottom - m_overlayHeight;
        break;
    case 4:
        x = image.left + (image.Width() - m_overlayWidth) / 2;
        y = image.top + (image.Height() - m_overlayHeight) / 2;
        break;
    default: break;
    }
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc))
        return;
    CBitmap* old = mem.SelectObject(&m_overlay);
    // All positions shift 4 pixels up and left. With corner 1, an image ending at 164 and an
    // overlay 16 wide, x is 164 - 16 = 148 and the drawing starts at 144.
    DrawTransparentBitmap(dc, x - 4, y - 4, m_overlayWidth, m_overlayHeight, mem, 0, 0, kButtonKeyColor);
    mem.SelectObject(old);
}

void CCellListCtrl::OnGetDispInfo(NMHDR* nm, LRESULT* result)
{
    auto* disp = reinterpret_cast<NMLVDISPINFO*>(nm);
    LVITEM& item = disp->item;
    const CListCellInfo& info = GetCellInfo(item.iItem, item.iSubItem);
    if ((item.mask & LVIF_TEXT) && item.pszText && item.pszText != LPSTR_TEXTCALLBACK && item.cchTextMax > 0) {
        // One byte is kept for the terminator: a buffer of 10 takes at most 9 bytes of text.
        const size_t n = std::min(info.text.size(), static_cast<size_t>(item.cchTextMax) - 1);
        std::memcpy(item.pszText, info.text.data(), n);
        item.pszText[n] = '\0';
    }
    if (item.mask & LVIF_IMAGE)
        item.iImage = info.imageIndex;
    // State image 2 is the checked box and 1 the unchecked; the state is given unasked, so its
    // mask bit has to be added.
    if (info.hasCheckBox) {
        item.mask |= LVIF_STATE;
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = StateImage((info.checkState & DFCS_CHECKED) ? 2 : 1);
    }
    *result = 0;
}

BOOL CCellListCtrl::OnClick(NMHDR* nm, LRESULT*)
{
    const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(nm);
    CellHit hit{};
    // The hit lives on this stack frame and is valid only during the call, so the parent must copy
    // what it keeps.
    if (HitTestCell(CPoint(activate->ptAction), hit))
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_TEVOK_LIST_OPEN_ITEM, reinterpret_cast<WPARAM>(m_hWnd),
                                reinterpret_cast<LPARAM>(&hit));
    // The parent gets the click as the usual notification too.
    return FALSE;
}

void CCellListCtrl::OnHotTrack(NMHDR*, LRESULT* result)
{
    // Hovering never selects.
    *result = -1;
}

void CCellListCtrl::OnMouseMove(UINT, CPoint)
{
    // Consumed: the list's own hover tracking never sees the pointer.
}

BOOL CCellListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    CHeaderCtrl* header = GetHeaderCtrl();
    // The header is a child of the list, so its right click arrives here; the window test sets it
    // apart from other senders. The column stays -1 when the click is beyond the last column.
    if (nm && nm->code == NM_RCLICK && nm->idFrom == 0 && header && nm->hwndFrom == header->m_hWnd) {
        CPoint screen;
        ::GetCursorPos(&screen);
        CPoint inHeader(screen);
        header->ScreenToClient(&inHeader);
        HeaderClick click{-1, screen.x, screen.y};
        for (int i = 0; i < header->GetItemCount(); ++i) {
            CRect rect;
            if (header->GetItemRect(i, rect) && rect.PtInRect(inHeader)) {
                click.column = i;
                break;
            }
        }
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_TEVOK_LIST_HEADER_RCLICK, reinterpret_cast<WPARAM>(m_hWnd),
                                reinterpret_cast<LPARAM>(&click));
    } else if (nm && (nm->code == TTN_NEEDTEXT || nm->code == TTN_NEEDTEXTW)) {
        auto* disp = reinterpret_cast<NMTTDISPINFO*>(nm);
        CPoint point;
        ::GetCursorPos(&point);
        ScreenToClient(&point);
        // At most 80 characters, which the request's own buffer cannot hold with its terminator.
        m_tipText.clear();
        CellHit hit{};
        if (HitTestCell(point, hit))
            m_tipText = FirstCharacters(m_cell->tooltipText, kTooltipCharacters);
        disp->szText[0] = '\0';
        // The text stays in a member because the tooltip reads it after this function has
        // returned.
        disp->lpszText = m_tipText.data();
        *result = 0;
        return TRUE;
    }
    return CListCtrl::OnNotify(wParam, lParam, result);
}

INT_PTR CCellListCtrl::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    LVHITTESTINFO test{};
    test.pt = point;
    SubItemHitTest(&test);
    if (test.iItem < 0)
        return -1;
    // Gives each cell its own id, so moving to another cell makes the tooltip ask again: row 3,
    // column 2 gives 3 * 1000 + 2 + 1 = 3003. The 1 keeps ids above 0, and they stay distinct up
    // to 1000 columns.
    const INT_PTR id = test.iItem * 1000 + test.iSubItem + 1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = static_cast<UINT_PTR>(id);
        GetClientRect(&info->rect);
        info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return id;
}
