/*
 * Filters keys for an edit field and paints a label, a button, a ratio scale and a zoomed image.
 * The ratio scale draws its labels into its own background bitmap and later paints just copy it,
 * so UpdateLabels has to reload that bitmap before new labels can go on. The edit and the zoomed
 * image report to their parent with SendMessage, so the parent's handler finishes before the
 * control carries on.
 */
#include "SmallControls.h"

#include "AppMessages.h"
#include "BitmapButtons.h"
#include "RatioScale.h"
#include "Settings.h"
#include "ZoomView.h"
#include "imaging/CxImage.h"
#include "res/ResourceIds.h"

// ---------------------------------------------------------------------------------------------
BOOL CEnterEdit::PreTranslateMessage(MSG* msg)
{
    // Returning TRUE drops the key before it is translated or reaches the dialog, so Enter presses
    // no default button, Esc cancels no dialog and the Space key types no character.
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_RETURN:
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_TEVOK_EDIT_ENTER, static_cast<WPARAM>(GetDlgCtrlID()), 0);
            return TRUE;
        case VK_ESCAPE:
        case VK_SPACE: return TRUE;
        default: break;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorStatic::CColorStatic() : m_textColor(::GetSysColor(COLOR_BTNTEXT)), m_bkColor(::GetSysColor(COLOR_BTNFACE))
{
    m_bkBrush.CreateSolidBrush(m_bkColor);
}

CColorStatic::~CColorStatic() = default;

void CColorStatic::SetTextColor(COLORREF color)
{
    m_textColor = color == CLR_NONE ? ::GetSysColor(COLOR_BTNTEXT) : color;
    if (m_hWnd)
        Invalidate();
}

void CColorStatic::SetBkColor(COLORREF color)
{
    m_bkColor = color == CLR_NONE ? ::GetSysColor(COLOR_BTNFACE) : color;
    // The old brush must go first, because a CBrush has to be empty before CreateSolidBrush
    // attaches a new handle.
    m_bkBrush.DeleteObject();
    m_bkBrush.CreateSolidBrush(m_bkColor);
    if (m_hWnd)
        Invalidate();
}

// Answers the colour request that the parent reflects back to the label. The returned brush is
// used after this method ends, so it is a member and not a local.
HBRUSH CColorStatic::CtlColor(CDC* dc, UINT)
{
    dc->SetTextColor(m_textColor);
    dc->SetBkColor(m_bkColor);
    return static_cast<HBRUSH>(m_bkBrush.GetSafeHandle());
}

void CColorStatic::OnDestroy()
{
    CStatic::OnDestroy();
    m_bkBrush.DeleteObject();
}

// ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CColorButton, CButton)
ON_WM_CREATE()
END_MESSAGE_MAP()

CColorButton::CColorButton()
    : m_textColor(::GetSysColor(COLOR_BTNTEXT)), m_faceColor(::GetSysColor(COLOR_BTNFACE)),
      m_disabledFaceColor(::GetSysColor(COLOR_BTNFACE)), m_lightColor(::GetSysColor(COLOR_3DLIGHT)),
      m_highlightColor(::GetSysColor(COLOR_BTNHIGHLIGHT)), m_shadowColor(::GetSysColor(COLOR_BTNSHADOW)),
      m_darkShadowColor(::GetSysColor(COLOR_3DDKSHADOW))
{ }

void CColorButton::SetColors(COLORREF text, COLORREF face)
{
    m_textColor = text;
    m_faceColor = face;
    if (m_hWnd)
        Invalidate();
}

int CColorButton::OnCreate(CREATESTRUCT* cs)
{
    if (CButton::OnCreate(cs) == -1)
        return -1;
    // DrawItem is called only for a button with this style. A button subclassed from a dialog
    // template gets no WM_CREATE here, so its template has to carry the style already.
    ModifyStyle(0, BS_OWNERDRAW);
    return 0;
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    const UINT state = dis->itemState;
    const CRect item(dis->rcItem);
    dc->FillSolidRect(item, (state & ODS_DISABLED) ? m_disabledFaceColor : m_faceColor);

    CRect edge(item);
    if (state & ODS_SELECTED) {
        CBrush dark(m_darkShadowColor);
        CBrush shadow(m_shadowColor);
        dc->FrameRect(edge, &dark);
        edge.DeflateRect(1, 1);
        dc->FrameRect(edge, &shadow);
    } else {
        // The black focus or default frame takes the outermost pixel, so the two bevel lines move
        // in by one. A pressed button gets two flat frames instead.
        if (state & (ODS_FOCUS | ODS_DEFAULT)) {
            CBrush black(RGB(0, 0, 0));
            dc->FrameRect(edge, &black);
            edge.DeflateRect(1, 1);
        }
        dc->Draw3dRect(edge, m_highlightColor, m_darkShadowColor);
        edge.DeflateRect(1, 1);
        dc->Draw3dRect(edge, m_lightColor, m_shadowColor);
    }

    DrawButtonCaption(*dc, *this, item, state, m_textColor);

    if (state & ODS_FOCUS) {
        CRect focus(item);
        focus.DeflateRect(4, 4);
        dc->DrawFocusRect(focus);
    }
}

// ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CRatioScaleWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CRatioScaleWnd::CRatioScaleWnd()
{
    m_font.CreatePointFont(80, "Arial");
    m_background.LoadBitmap(IDB_RATIO_SCALE);
}

// Without `reload` only the strings change, which suits a caller that then runs DrawLabels on its
// own context. A window needs `reload`, because the old labels are part of the bitmap's pixels and
// would show under the new ones.
void CRatioScaleWnd::UpdateLabels(BOOL reload)
{
    const auto settings = g_settings.Snapshot();
    m_labels = RatioScaleLabels(settings->RATIO_MAX, settings->RATIO_MIN);
    if (!reload)
        return;
    m_bDrawLabels = 1;
    m_background.DeleteObject();
    m_background.LoadBitmap(IDB_RATIO_SCALE);
    if (m_hWnd)
        Invalidate();
}

void CRatioScaleWnd::SetSize(int width, int height) { m_rect = CRect(0, 0, width, height); }

// Needs m_rect from SetSize or OnPaint, and the strings from UpdateLabels. The labels sit at even
// steps: with a height of 101, y is 0, 25, 50, 75 and 100.
void CRatioScaleWnd::DrawLabels(CDC& dc)
{
    constexpr COLORREF kScaleGrey = 0xB4B4B4;
    CFont* oldFont = dc.SelectObject(&m_font);
    const COLORREF oldText = dc.SetTextColor(kScaleGrey);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CPen pen(PS_SOLID, 1, kScaleGrey);
    CPen* oldPen = dc.SelectObject(&pen);
    const int width = m_rect.Width();
    const int height = m_rect.Height();
    for (int i = 0; i < 5; ++i) {
        const CString label(m_labels[static_cast<size_t>(i)]);
        const CSize extent = dc.GetTextExtent(label);
        const int y = i * (height - 1) / 4;
        const int x = width / 2 - extent.cx / 2;
        // Middle labels are centred on their line, while the first and last are shifted to stay
        // near the edge. With a text height of 14 and a scale height of 101, the tops are -2, 18,
        // 43, 68 and 89.
        const int textY = i == 0 ? y - 2 : i == 4 ? y - extent.cy + 3 : y - extent.cy / 2;
        dc.TextOut(x, textY, label);
        // The line is broken around the text: a width of 60 and a label 20 wide give x = 20, with
        // lines from 0 to 16 and from 42 to 60.
        dc.MoveTo(0, y);
        dc.LineTo(x - 4, y);
        dc.MoveTo(x + extent.cx + 2, y);
        dc.LineTo(width, y);
    }
    dc.SelectObject(oldPen);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldFont);
    m_bDrawLabels = 0;
}

void CRatioScaleWnd::OnPaint()
{
    CPaintDC dc(this);
    GetClientRect(m_rect);
    CDC mem;
    if (!mem.CreateCompatibleDC(&dc))
        return;
    CBitmap* old = mem.SelectObject(&m_background);
    if (m_bDrawLabels)
        DrawLabels(mem);
    dc.BitBlt(0, 0, m_rect.Width(), m_rect.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

// ---------------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CZoomImageStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CZoomImageStatic::~CZoomImageStatic() { m_bitmap.Detach(); }

bool CZoomImageStatic::DrawImage(CDC& dc, const CRect& client)
{
    const int width = static_cast<int>(m_pImage->GetWidth());
    const int height = static_cast<int>(m_pImage->GetHeight());
    // RGBQUAD lists blue, green, red, so this is pure red. The setting is made on the owner's
    // image and is not undone after drawing.
    m_pImage->SetTransColor(RGBQUAD{0, 0, 255, 0});
    m_pImage->SetTransIndex(0);
    const ZoomSource source =
        ComputeZoomSource(width, height, client.Width(), client.Height(), m_nZoom, m_nPanX, m_nPanY);
    m_pImage->Draw2(dc.GetSafeHdc(), 0, 0, client.Width(), client.Height(), source.x, source.y, source.width,
                    source.height);
    return source.larger;
}

void CZoomImageStatic::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    CWnd* parent = GetParent();
    if (!m_pImage) {
        dc.FillSolidRect(client, RGB(0, 0, 0));
        if (parent)
            parent->SendMessage(WM_TEVOK_ZOOM_IMAGE_EMPTY, 0, 0);
        return;
    }
    const bool larger = DrawImage(dc, client);
    // The handler may change the zoom, the pan or m_pImage, even to null, so the pointer is tested
    // again before the second draw. That draw's result is dropped.
    if (parent)
        parent->SendMessage(WM_TEVOK_ZOOM_IMAGE_PAINTED, larger ? 1 : 0, 0);
    // Shows at once what the parent changed in reply.
    if (m_pImage)
        DrawImage(dc, client);
    else
        dc.FillSolidRect(client, RGB(0, 0, 0));
}
