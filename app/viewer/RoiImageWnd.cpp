#include "RoiImageWnd.h"

#include "Settings.h"

#include "imaging/CxImage.h"
#include "model/TransformParam.h"

#include <cmath>
#include <cstring>

BEGIN_MESSAGE_MAP(CRoiImageWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kDialogColour = 0xFDFCF7;
// Class styles: redraw the whole window on a horizontal or vertical resize.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;

// One axis of the display rectangle: start and end within [0, client).
void PlaceAxis(int client, int frame, int image, LONG& start, LONG& end)
{
    start = 0;
    end = client;
    if (image == frame || frame <= 0)
        return;
    const int shown = static_cast<int>(std::lround(static_cast<double>(image) / frame * client));
    const int margin = (client - shown) / 2;
    start += margin;
    end -= margin;
}

} // namespace

CRoiImageWnd::CRoiImageWnd(CWnd* owner) : m_pOwner(owner)
{
    m_font.CreatePointFont(80, "Arial");
    const COLORREF roi = g_settings->ROI_COL;
    m_roiPen[0].CreatePen(PS_SOLID, 1, roi);
    m_roiPen[1].CreatePen(PS_SOLID, 2, roi);
}

CRoiImageWnd::~CRoiImageWnd() = default;

BOOL CRoiImageWnd::Create(LPCSTR windowName, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), windowName, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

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
    if (!image || !image->IsValid())
        return;
    m_pImage = image;
    m_pParam = param;
    m_frameSize = frameSize;
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(client);
    m_displayRect = DisplayRect(client, frameSize,
                                CSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight())));
}

void CRoiImageWnd::ApplyTone(BOOL apply)
{
    if (!m_pImage || !m_pParam)
        return;
    const RGBQUAD* palette =
        apply && m_pParam->Pseudo ? m_pParam->BuildTintPalette(true) : m_pParam->BuildPalette(true);
    m_pImage->SetPalette(palette, 256);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

BOOL CRoiImageWnd::OnEraseBkgnd(CDC*) { return TRUE; }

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
