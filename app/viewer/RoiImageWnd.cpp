/*
 * Shows one palette image scaled into a child window and lets mouse and keyboard edit a single
 * rectangle over it. SetImage fixes the display rectangle from the client size; the ROI is kept in
 * window pixels, held to that rectangle while dragged or nudged, and turned into image pixels when
 * GetRoi is called. A left press picks a drag kind by hit test and captures the mouse, moves pass
 * through DragTo, and the release tells the owner. ApplyTone does nothing until SetImage has
 * supplied both an image and a transform.
 */
#include "RoiImageWnd.h"

#include "Settings.h"

#include "imaging/CxImage.h"
#include "model/TransformParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BEGIN_MESSAGE_MAP(CRoiImageWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_COMMAND(32779, OnDeleteCommand)
END_MESSAGE_MAP()

namespace {

// A COLORREF keeps red in the low byte, so this is red 247, green 252, blue 253.
constexpr COLORREF kDialogColour = 0xFDFCF7;
// Class styles: redraw the whole window on a horizontal or vertical resize.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;
constexpr UINT kDeleteMenu = 131;
// Square of the 5-pixel reach, compared with squared distances so that no root is needed: an
// offset of (3, 4) gives 25 and hits, (4, 4) gives 32 and misses.
constexpr int kReach2 = 25;
// The smallest width and height of an ROI.
constexpr int kMinSide = 5;

int Square(int v) { return v * v; }

// Opposite handles share a cursor because they resize along the same line; kHitNone and kDragDraw
// fall through to the arrow.
UINT CursorOfPart(int part)
{
    switch (part) {
    case CRoiImageWnd::kHitInside: return IDC_SIZEALL;
    case CRoiImageWnd::kHitTop:
    case CRoiImageWnd::kHitBottom: return IDC_SIZENS;
    case CRoiImageWnd::kHitRight:
    case CRoiImageWnd::kHitLeft: return IDC_SIZEWE;
    case CRoiImageWnd::kHitTopRight:
    case CRoiImageWnd::kHitBottomLeft: return IDC_SIZENESW;
    case CRoiImageWnd::kHitTopLeft:
    case CRoiImageWnd::kHitBottomRight: return IDC_SIZENWSE;
    default: return IDC_ARROW;
    }
}

void ShowCursorOf(int part) { ::SetCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(CursorOfPart(part)))); }

// One axis of the display rectangle: start and end within [0, client).
void PlaceAxis(int client, int frame, int image, LONG& start, LONG& end)
{
    start = 0;
    end = client;
    // An image as large as the frame fills the axis; the second test also keeps the division below
    // off zero.
    if (image == frame || frame <= 0)
        return;
    // With a client of 400, a frame of 800 and an image of 400, shown is 200 and the margin 100,
    // so the axis runs from 100 to 300.
    const int shown = static_cast<int>(std::lround(static_cast<double>(image) / frame * client));
    const int margin = (client - shown) / 2;
    start += margin;
    end -= margin;
}

} // namespace

CRoiImageWnd::CRoiImageWnd(CWnd* owner) : m_pOwner(owner)
{
    // The size is in tenths of a point, so this is 8 point.
    m_font.CreatePointFont(80, "Arial");
    // Read once here, so an existing window keeps its pen colour when the setting changes later.
    const COLORREF roi = g_settings->ROI_COL;
    // Indexed by selection in PaintInto: the thin pen outlines an unselected ROI, the thick one a
    // selected ROI.
    m_roiPen[0].CreatePen(PS_SOLID, 1, roi);
    m_roiPen[1].CreatePen(PS_SOLID, 2, roi);
}

CRoiImageWnd::~CRoiImageWnd() = default;

BOOL CRoiImageWnd::Create(LPCSTR windowName, const RECT& rect, CWnd* parent, UINT id)
{
    // The class is registered without a cursor, so the system does not restore one on each mouse
    // move and the shape set by ShowCursorOf stays.
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), windowName, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// The axes scale independently, so proportions are kept only when the client area has the shape of
// the frame, as with 800 x 600 shown in 400 x 300.
CRect CRoiImageWnd::DisplayRect(const CRect& client, SIZE frameSize, SIZE imageSize)
{
    CRect r;
    PlaceAxis(client.Width(), frameSize.cx, imageSize.cx, r.left, r.right);
    PlaceAxis(client.Height(), frameSize.cy, imageSize.cy, r.top, r.bottom);
    r.OffsetRect(client.left, client.top);
    return r;
}

void CRoiImageWnd::SetImage(SIZE frameSize, CxImage* image, TransformParam* param)
{
    // On a bad image the previous image, transform and display rectangle all stay in force.
    if (!image || !image->IsValid())
        return;
    m_pImage = image;
    m_pParam = param;
    m_frameSize = frameSize;
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(client);
    // The rectangle is computed here and not on a resize, so the window must exist at its final
    // size before this call, and a new size needs another call.
    m_displayRect = DisplayRect(client, frameSize,
                                CSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight())));
}

void CRoiImageWnd::ApplyTone(BOOL apply)
{
    if (!m_pImage || !m_pParam)
        return;
    const RGBQUAD* palette =
        apply && m_pParam->Pseudo ? m_pParam->BuildTintPalette(true) : m_pParam->BuildPalette(true);
    // This writes into the caller's image, so whatever else draws the same object shows the new
    // palette too.
    m_pImage->SetPalette(palette, 256);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Claims the erase is done; OnPaint covers the whole client area, and a separate erase would
// flicker.
BOOL CRoiImageWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Draws into an off-screen bitmap and copies it over in one step, so half-drawn states don't show.
void CRoiImageWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(client);
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(client, kDialogColour);
    PaintInto(memory, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // GDI cannot delete a bitmap that is still selected, and bitmap is destroyed before memory, so
    // the old one must go back first.
    memory.SelectObject(old);
}

void CRoiImageWnd::PaintInto(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(client, RGB(0, 0, 0));
    if (m_pImage && m_pImage->IsValid()) {
        const CRect& d = m_displayRect;
        m_pImage->Draw2(dc.GetSafeHdc(), d.left, d.top, d.Width(), d.Height(), 0, 0,
                        static_cast<long>(m_pImage->GetWidth()), static_cast<long>(m_pImage->GetHeight()));
        if (m_bRoiExists) {
            CPen* oldPen = dc.SelectObject(&m_roiPen[m_bRoiSelected ? 1 : 0]);
            // Rectangle fills with the current brush; the null brush leaves the image visible
            // inside the outline.
            CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
            dc.Rectangle(m_roi);
            dc.SelectObject(oldBrush);
            dc.SelectObject(oldPen);
        }
        return;
    }
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    CRect text = client;
    dc.DrawText(kNoImageText, static_cast<int>(std::strlen(kNoImageText)), text,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(oldFont);
}

// ---- ROI editing ----

int CRoiImageWnd::HitTestRect(const CRect& r, CPoint p)
{
    const struct {
        LONG x, y;
        int part;
    } corners[] = {{r.left, r.top, kHitTopLeft},
                   {r.right, r.top, kHitTopRight},
                   {r.left, r.bottom, kHitBottomLeft},
                   {r.right, r.bottom, kHitBottomRight}};
    // Corners go first because their reach overlaps that of the two edges meeting there. For an
    // ROI from 100 to 200 on both axes, (103, 104) is the top-left corner, while (150, 104) is the
    // top edge.
    for (const auto& c : corners)
        if (Square(p.x - c.x) + Square(p.y - c.y) <= kReach2)
            return c.part;
    // Points up to 5 pixels outside count as well. On an ROI so low that both edges are in reach,
    // the top wins over the bottom; likewise left wins over right below.
    if (p.x >= r.left && p.x <= r.right) {
        if (Square(p.y - r.top) <= kReach2)
            return kHitTop;
        if (Square(p.y - r.bottom) <= kReach2)
            return kHitBottom;
    }
    if (p.y >= r.top && p.y <= r.bottom) {
        if (Square(p.x - r.left) <= kReach2)
            return kHitLeft;
        if (Square(p.x - r.right) <= kReach2)
            return kHitRight;
    }
    // Reached only by points more than 5 pixels from the edges, so an ROI under 12 pixels on a
    // side has no inside: the mouse can resize it, but moving it takes the arrow keys.
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
        return kHitInside;
    return kHitNone;
}

BOOL CRoiImageWnd::GetRoi(CRect& roi) const
{
    if (!m_bRoiExists)
        return FALSE;
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(client);
    // No client area means no scale, and the divisions below need a size above zero.
    if (client.Width() <= 0 || client.Height() <= 0)
        return FALSE;
    // Frame pixels per window pixel; taking off the corner of the display rectangle makes the
    // result relative to the image. With a frame of 800, a client of 400 and an image shown from
    // 100 to 300, the factor is 2 and a left edge at 150 becomes 100.
    const double sx = static_cast<double>(m_frameSize.cx) / client.Width();
    const double sy = static_cast<double>(m_frameSize.cy) / client.Height();
    auto scale = [](LONG v, LONG origin, double s) { return static_cast<LONG>(std::lround((v - origin) * s)); };
    roi.left = scale(m_roi.left, m_displayRect.left, sx);
    roi.top = scale(m_roi.top, m_displayRect.top, sy);
    roi.right = scale(m_roi.right, m_displayRect.left, sx);
    roi.bottom = scale(m_roi.bottom, m_displayRect.top, sy);
    // Rounding, or an ROI the owner restored from another image, may pass the image: its readers
    // count pixels inside it.
    const LONG width = m_pImage ? static_cast<LONG>(m_pImage->GetWidth()) : m_frameSize.cx;
    const LONG height = m_pImage ? static_cast<LONG>(m_pImage->GetHeight()) : m_frameSize.cy;
    // An ROI lying wholly beside the image collapses to zero width or height here and still
    // returns TRUE, so callers must cope with an empty rectangle.
    roi.left = std::clamp<LONG>(roi.left, 0, width);
    roi.right = std::clamp<LONG>(roi.right, 0, width);
    roi.top = std::clamp<LONG>(roi.top, 0, height);
    roi.bottom = std::clamp<LONG>(roi.bottom, 0, height);
    return TRUE;
}

// SendMessage runs the owner's handler before it returns, and that handler may call GetRoi, so the
// ROI fields must be final before this call.
void CRoiImageWnd::NotifyOwner()
{
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(WM_TEVOK_ROI_DELETED, 0, 0);
}

void CRoiImageWnd::DeleteRoi()
{
    if (!m_bRoiSelected)
        return;
    if (MessageBox("Delete ROI?", nullptr, MB_OKCANCEL) != IDOK)
        return;
    // Both flags must go: a selection left without an ROI would make the next press merely
    // deselect instead of starting a new drawing.
    m_bRoiExists = FALSE;
    m_bRoiSelected = FALSE;
    Invalidate(FALSE);
    ShowCursorOf(kHitNone);
    NotifyOwner();
}

void CRoiImageWnd::OnDeleteCommand() { DeleteRoi(); }

// A press on an unselected ROI just selects it; moving or resizing takes a second press. A press
// beside a selected ROI deselects it, and drawing starts only when there is no ROI.
void CRoiImageWnd::OnLButtonDown(UINT, CPoint point)
{
    if (!Editable())
        return;
    // The arrow and Delete keys reach PreTranslateMessage through the focused window.
    SetFocus();
    m_dragStart = point;
    const int part = HitTest(point);
    m_dragKind = kHitNone;
    if (m_bRoiSelected) {
        // The range test relies on the handle codes in Hit being contiguous, from kHitTop to
        // kHitBottomLeft.
        if (part == kHitInside || (part >= kHitTop && part <= kHitBottomLeft)) {
            m_dragKind = part == kHitInside ? kHitInside : part;
            ShowCursorOf(part);
        } else {
            m_bRoiSelected = FALSE;
        }
    } else if (part != kHitNone) {
        m_bRoiSelected = TRUE;
    } else if (m_bRoiExists) {
        // Beside an unselected ROI: nothing at all.
        return;
    } else {
        m_dragKind = kDragDraw;
    }
    m_dragStartRect = m_roi;
    // Taken for plain selecting and deselecting too, so the release arrives here even outside the
    // window and the owner is told.
    SetCapture();
    m_captured = true;
    Invalidate(FALSE);
}

void CRoiImageWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_captured) {
        DragTo(point);
        return;
    }
    if (Editable() && m_bRoiSelected)
        ShowCursorOf(HitTest(point));
}

// Positions are worked out from the rectangle and point saved at the press, not from the previous
// move, so clamped travel does not add up and the ROI follows the pointer back.
void CRoiImageWnd::DragTo(CPoint point)
{
    const CRect& d = m_displayRect;
    switch (m_dragKind) {
    case kHitNone: return;
    case kDragDraw: {
        const CPoint a(std::clamp(m_dragStart.x, d.left, d.right), std::clamp(m_dragStart.y, d.top, d.bottom));
        const CPoint b(std::clamp(point.x, d.left, d.right), std::clamp(point.y, d.top, d.bottom));
        const CRect drawn(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        // While the drag is under 5 pixels on either side there is no ROI, for example at 40 x 4;
        // dragging on brings it into being.
        m_bRoiExists = drawn.Width() >= kMinSide && drawn.Height() >= kMinSide;
        if (m_bRoiExists)
            m_roi = drawn;
        break;
    }
    case kHitInside: {
        const CRect& s = m_dragStartRect;
        // With a display from 0 to 400 and an ROI from 100 to 150, dx stays within -100 to 250.
        // The max keeps the upper limit from falling below the lower one, which std::clamp
        // forbids, when the ROI is wider than the display.
        const LONG dx =
            std::clamp(point.x - m_dragStart.x, d.left - s.left, std::max(d.right - s.right, d.left - s.left));
        const LONG dy =
            std::clamp(point.y - m_dragStart.y, d.top - s.top, std::max(d.bottom - s.bottom, d.top - s.top));
        m_roi = s;
        m_roi.OffsetRect(dx, dy);
        break;
    }
    default: {
        const int part = m_dragKind;
        const CRect& s = m_dragStartRect;
        const LONG dx = point.x - m_dragStart.x;
        const LONG dy = point.y - m_dragStart.y;
        CRect r = m_roi;
        // The edge stops 5 pixels short of the opposite one instead of crossing it: with the
        // bottom at 200, a top dragged to 250 stays at 195. A corner code matches two of these
        // four tests and moves both edges.
        if (part == kHitTop || part == kHitTopRight || part == kHitTopLeft)
            r.top = std::clamp(s.top + dy, d.top, std::max(r.bottom - kMinSide, d.top));
        if (part == kHitBottom || part == kHitBottomRight || part == kHitBottomLeft)
            r.bottom = std::clamp(s.bottom + dy, std::min(r.top + kMinSide, d.bottom), d.bottom);
        if (part == kHitLeft || part == kHitTopLeft || part == kHitBottomLeft)
            r.left = std::clamp(s.left + dx, d.left, std::max(r.right - kMinSide, d.left));
        if (part == kHitRight || part == kHitTopRight || part == kHitBottomRight)
            r.right = std::clamp(s.right + dx, std::min(r.left + kMinSide, d.right), d.right);
        m_roi = r;
        break;
    }
    }
    Invalidate(FALSE);
}

void CRoiImageWnd::OnLButtonUp(UINT, CPoint)
{
    if (!m_captured)
        return;
    m_captured = false;
    ReleaseCapture();
    ShowCursorOf(kHitNone);
    m_dragKind = kHitNone;
    // The owner hears once per press, at the release, not during the drag.
    NotifyOwner();
}

void CRoiImageWnd::OnRButtonDown(UINT, CPoint point)
{
    if (!Editable())
        return;
    SetFocus();
    if (HitTest(point) == kHitNone)
        return;
    m_bRoiSelected = TRUE;
    Invalidate(FALSE);
    // Paints the thick outline now, before the menu opens.
    UpdateWindow();
    CMenu menu;
    if (!menu.LoadMenu(kDeleteMenu))
        return;
    if (CMenu* popup = menu.GetSubMenu(0)) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // The menu needs screen coordinates. Passing this window as owner brings the choice back
        // as a command, which the message map routes to OnDeleteCommand.
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
    }
}

void CRoiImageWnd::Nudge(int dx, int dy)
{
    if (!m_bRoiSelected || !m_bRoiExists)
        return;
    const CRect& d = m_displayRect;
    m_nudgeBackup = m_roi;
    // Same limits as a mouse move, so a step against the border shrinks to zero; the owner is
    // still told.
    const LONG mx = std::clamp<LONG>(dx, d.left - m_roi.left, std::max(d.right - m_roi.right, d.left - m_roi.left));
    const LONG my = std::clamp<LONG>(dy, d.top - m_roi.top, std::max(d.bottom - m_roi.bottom, d.top - m_roi.top));
    m_roi.OffsetRect(mx, my);
    Invalidate(FALSE);
    NotifyOwner();
}

// Takes the arrow keys before the dialog manager can use them to move the focus, even when there
// is no ROI to nudge.
BOOL CRoiImageWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message != WM_KEYDOWN)
        return CWnd::PreTranslateMessage(msg);
    switch (msg->wParam) {
    case VK_LEFT: Nudge(-1, 0); return TRUE;
    case VK_UP: Nudge(0, -1); return TRUE;
    case VK_RIGHT: Nudge(1, 0); return TRUE;
    case VK_DOWN: Nudge(0, 1); return TRUE;
    case VK_DELETE: DeleteRoi(); return TRUE;
    // Swallowed so that Enter or Escape pressed here does not close the hosting dialog.
    case VK_RETURN:
    case VK_ESCAPE: return TRUE;
    default: return CWnd::PreTranslateMessage(msg);
    }
}
