#include "ImagePaneWnd.h"

#include "ImageViewerDlg.h"

BEGIN_MESSAGE_MAP(CImagePaneWnd, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CImagePaneWnd::CImagePaneWnd() = default;
CImagePaneWnd::~CImagePaneWnd() = default;

void CImagePaneWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(client);
    PaintInto(dc, client);
}

void CImagePaneWnd::PaintInto(CDC& dc, const CRect& client) { dc.FillSolidRect(client, RGB(0, 0, 0)); }
