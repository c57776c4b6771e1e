/*
 * Draws a dish as a circle with a cross and a name in each quadrant, filling the client area of a
 * frame control. ComputeDimensionGeometry turns the client rectangle into positions without
 * touching a window, and OnPaint draws from them with the names of the owner's document. The owner
 * is kept as a plain pointer and read at every repaint, so it must outlive the window.
 */
#include "DimensionWnd.h"

#include "CellNamePaneDlg.h"

#include "model/ExperimentDoc.h"

#include <algorithm>

namespace {
// Class styles: the whole window is repainted when it is resized.
constexpr UINT kVRedraw = 0x0001;
constexpr UINT kHRedraw = 0x0002;
} // namespace

// For a client of 100 by 100 the centre is 50, 50 and the half size 50, so the cross runs from 5
// to 95 and the circle from 10 to 90. The upper names then start at height 20 and the lower ones
// at 60; the right ones span 55 to 95 and the left ones 5 to 45. In an oblong client the shorter
// side sets the size.
DimensionGeometry ComputeDimensionGeometry(const CRect& client)
{
    DimensionGeometry g;
    const int cx = client.left + client.Width() / 2;
    const int cy = client.top + client.Height() / 2;
    const int r = std::min(client.Width(), client.Height()) / 2;
    const int d = r - 5;
    const int c = r - 10;
    g.centre = CPoint(cx, cy);
    g.crossFrom[0] = CPoint(cx - d, cy);
    g.crossTo[0] = CPoint(cx + d, cy);
    g.crossFrom[1] = CPoint(cx, cy - d);
    g.crossTo[1] = CPoint(cx, cy + d);
    g.circle = CRect(cx - c, cy - c, cx + c, cy + c);
    // Each name is one line of 20 pixels centred on its quadrant's middle height.
    const int upper = cy - c / 2 - 10;
    const int lower = cy + c / 2 - 10;
    g.names[0] = CRect(CPoint(cx + 5, upper), CSize(c, 20));
    g.names[1] = CRect(CPoint(cx - d, upper), CSize(c, 20));
    g.names[2] = CRect(CPoint(cx - d, lower), CSize(c, 20));
    g.names[3] = CRect(CPoint(cx + 5, lower), CSize(c, 20));
    return g;
}

BEGIN_MESSAGE_MAP(DimensionWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

DimensionWnd::DimensionWnd(CellNamePaneDlg* owner)
    : m_owner(owner), m_circlePen(PS_SOLID, 1, RGB(192, 192, 192)), m_crossPen(PS_SOLID, 1, RGB(244, 151, 182))
{ }

// The window is destroyed here, while the pens and handlers of this class still exist.
DimensionWnd::~DimensionWnd()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL DimensionWnd::Create(CWnd* frame, UINT id)
{
    CRect client;
    frame->GetClientRect(&client);
    return CWnd::Create(AfxRegisterWndClass(kHRedraw | kVRedraw), "DimensionWnd", WS_CHILD | WS_VISIBLE, client, frame,
                        id);
}

// Reports the background as done; OnPaint fills the whole client itself, and erasing first would
// flicker.
BOOL DimensionWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void DimensionWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Drawn aside and copied in one go, so the drawing does not flicker.
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    // Made from the paint DC because a new memory DC holds a monochrome bitmap and would give a
    // monochrome copy.
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, RGB(255, 255, 255));

    CFont font;
    CFont* oldFont = nullptr;
    if (CFont* paneFont = m_owner ? m_owner->GetFont() : nullptr) {
        LOGFONT lf{};
        paneFont->GetLogFont(&lf);
        // A negative height asks for the character height, here 10 pixels, in the pane's own
        // typeface.
        lf.lfHeight = -10;
        if (font.CreateFontIndirect(&lf))
            oldFont = memory.SelectObject(&font);
    }
    // Without a fill the ellipse leaves the cross drawn before it visible.
    CGdiObject* oldBrush = memory.SelectStockObject(HOLLOW_BRUSH);

    const DimensionGeometry g = ComputeDimensionGeometry(client);
    CPen* oldPen = memory.SelectObject(&m_crossPen);
    for (int i = 0; i < 2; ++i) {
        memory.MoveTo(g.crossFrom[i]);
        memory.LineTo(g.crossTo[i]);
    }
    memory.SelectObject(&m_circlePen);
    memory.Ellipse(&g.circle);

    const CExperimentDoc* document = m_owner ? m_owner->m_pDocument : nullptr;
    memory.SetBkMode(TRANSPARENT);
    for (int i = 0; i < 4; ++i) {
        // Without a document a default dish supplies the names.
        const std::string name =
            document ? document->dividedDish.GetQuadrantName(i) : CDividedDish().GetQuadrantName(i);
        CRect rect = g.names[i];
        memory.DrawText(name.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap and the font are destroyed before the memory DC, and GDI cannot properly delete
    // an object that is still selected, so the old ones go back first.
    memory.SelectObject(oldPen);
    memory.SelectObject(oldBrush);
    if (oldFont)
        memory.SelectObject(oldFont);
    memory.SelectObject(oldBitmap);
}
