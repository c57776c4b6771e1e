/*
 * Gives the mosaic view and its magnifier their windows, and leaves drawing and mouse logic to the
 * owner dialog. Painting goes through PaintBuffered, which hands the owner a white memory bitmap
 * and copies the result to the screen. Mouse input has two routes: in magnifier mode moves place
 * and recentre the magnifier and buttons do nothing; otherwise moves and buttons reach the owner
 * while it accepts mouse input. m_bTracking ties showing the magnifier to the leave message that
 * hides it.
 */
#include "NavWnd.h"

#include "WideFieldDlg.h"

#include "WaitUtil.h"

BEGIN_MESSAGE_MAP(NavWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace {

// Class styles: double clicks, redraw on a horizontal or vertical resize.
constexpr UINT kViewClassStyle = 0x0008 | 0x0001 | 0x0002;
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;

// Paints through a compatible bitmap filled white, then copies it.
template <class Paint> void PaintBuffered(CWnd& wnd, Paint paint)
{
    CPaintDC screen(&wnd);
    CRect client;
    wnd.GetClientRect(client);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Made compatible with the screen, not with memory: a new memory DC holds a monochrome bitmap,
    // and one matched to it would lose the colours.
    bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(client, RGB(255, 255, 255));
    paint(memory);
    screen.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the DC, so it is selected out first; GDI does not delete a
    // bitmap a DC still holds.
    memory.SelectObject(old);
}

} // namespace

NavWnd::NavWnd(WideFieldDlg& owner) : m_owner(owner) { }

BOOL NavWnd::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kViewClassStyle), "NavWnd", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

BOOL NavWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void NavWnd::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc) { m_owner.PaintView(dc); });
}

bool NavWnd::Forwarded() const { return !m_bMagnifierMode && m_owner.IsMouseInputOn(); }

void NavWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_bMagnifierMode) {
        // TrackMouseEvent reports one leave and then stops, so it is armed again after each
        // OnMouseLeave. If arming fails the magnifier is not shown, as no leave message would hide
        // it, and the next move tries again.
        if (!m_bTracking) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            if (!::TrackMouseEvent(&track))
                return;
            m_bTracking = TRUE;
            m_owner.ShowNavZoom(SW_SHOW);
        }
        m_lastPoint = point;
        CPoint screen = point;
        ClientToScreen(&screen);
        m_owner.MoveNavZoom(screen);
        m_owner.SetNavZoomCenter(point);
        return;
    }
    if (m_owner.IsMouseInputOn())
        m_owner.OnViewMouseMove(point);
}

void NavWnd::OnMouseLeave()
{
    // Tests the tracking flag and not the mode, so a magnifier still showing when the mode is
    // switched off goes away too.
    if (!m_bTracking)
        return;
    m_bTracking = FALSE;
    m_owner.ShowNavZoom(SW_HIDE);
}

void NavWnd::OnLButtonDown(UINT, CPoint point)
{
    if (Forwarded())
        m_owner.OnViewLButtonDown(point);
}

void NavWnd::OnLButtonUp(UINT, CPoint point)
{
    if (Forwarded())
        m_owner.OnViewLButtonUp(point);
}

void NavWnd::OnLButtonDblClk(UINT, CPoint point)
{
    if (Forwarded())
        m_owner.OnViewLButtonDblClk(point);
}

// ---- Magnifier ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(NavZoomWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

NavZoomWnd::NavZoomWnd(WideFieldDlg& owner) : m_owner(owner) { }

BOOL NavZoomWnd::Create(CWnd* parent)
{
    const CRect rect(0, 0, NavZoomDlg::kSize, NavZoomDlg::kSize);
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), "NavZoomWnd", WS_CHILD | WS_VISIBLE, rect, parent, 0);
}

BOOL NavZoomWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void NavZoomWnd::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc) { m_owner.PaintMagnifier(dc); });
}

NavZoomDlg::NavZoomDlg(WideFieldDlg& owner) : CDialog(IDD_NAVZOOM), m_owner(owner) { }

NavZoomDlg::~NavZoomDlg() = default;

BOOL NavZoomDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_host.SubclassDlgItem(IDC_WIDEFIELD_MAGNIFIER_BITMAP, this);
    m_host.SetWindowPos(nullptr, 0, 0, kSize, kSize, SWP_NOZORDER);
    SetClientSize(*this, kSize, kSize);
    m_wnd = std::make_unique<NavZoomWnd>(m_owner);
    if (!m_wnd->Create(&m_host)) {
        m_wnd.reset();
        return FALSE;
    }
    return TRUE;
}
