/*
 * Draws a histogram with a three-part tone line over it and lets the user drag the line's two
 * knees. The tonecurve functions convert between the record's values and client pixels, and the
 * control adds the mouse and the painting. A press on a knee starts a drag, moves and the release
 * write new values straight into the owner's record, and the owner is then told to apply them.
 * Painting reads the same record, so the picture follows it without a copy.
 */
#include "ToneCurveCtrl.h"

#include "model/TransformParam.h"

#include <algorithm>
#include <cstdio>

using namespace histgraph;

namespace tonecurve {

namespace {

// One pixel stands for one step, and y runs downwards from 277 for value 0: a HistogramMin of 20
// lies at y 257, and DragKnee turns 257 back into 20.
CPoint LowerKnee(const TransformParam& p) { return {kPlotLeft + p.HistogramLow, 277 - p.HistogramMin}; }
CPoint UpperKnee(const TransformParam& p) { return {kPlotLeft + p.HistogramHigh, 277 - p.HistogramMax}; }
bool InSquare(CPoint centre, CPoint at)
{
    return at.x >= centre.x - 5 && at.x < centre.x + 5 && at.y >= centre.y - 5 && at.y < centre.y + 5;
}

} // namespace

Knee HitKnee(const TransformParam& param, CPoint at)
{
    if (InSquare(LowerKnee(param), at))
        return kLowerKnee;
    if (InSquare(UpperKnee(param), at))
        return kUpperKnee;
    return kNoKnee;
}

// Each knee stops one step short of the other: with HistogramHigh at 200, dragging the lower knee
// to 250 gives 199. The inner max and min keep the bounds in order at the ends of the range, which
// std::clamp requires.
void DragKnee(TransformParam& p, Knee knee, CPoint at)
{
    const int x = at.x - kPlotLeft;
    const int y = 277 - at.y;
    if (knee == kLowerKnee) {
        p.HistogramLow = std::clamp(x, 0, std::max(0, p.HistogramHigh - 1));
        p.HistogramMin = std::clamp(y, 0, std::max(0, p.HistogramMax - 1));
    } else if (knee == kUpperKnee) {
        p.HistogramHigh = std::clamp(x, std::min(255, p.HistogramLow + 1), 255);
        p.HistogramMax = std::clamp(y, std::min(255, p.HistogramMin + 1), 255);
    }
}

// A step covers 16 camera units. The upper labels name the last unit of their step, so 255 reads
// 4095, while the lower ones name the first, so 0 reads 0.
std::array<int, 4> Labels(const TransformParam& p)
{
    return {p.HistogramLow * 16, p.HistogramHigh * 16 + 15, p.HistogramMin * 16, p.HistogramMax * 16 + 15};
}

} // namespace tonecurve

BEGIN_MESSAGE_MAP(CToneCurveCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {

// Class styles: redraw the whole window on a horizontal or vertical resize.
constexpr UINT kRedrawOnResize = 0x0001 | 0x0002;
constexpr COLORREF kKneeLabelColour = 0x7F7F7F;

void Label(CDC& dc, int value, CRect box, UINT format)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    dc.DrawText(text, n, box, format | DT_SINGLELINE | DT_NOCLIP);
}

} // namespace

CToneCurveCtrl::CToneCurveCtrl(ToneCurveOwner& owner, int channel) : m_owner(owner), m_nChannel(channel) { }

CToneCurveCtrl::~CToneCurveCtrl() = default;

BOOL CToneCurveCtrl::Create(const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(AfxRegisterWndClass(kRedrawOnResize), kWindowName, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Reports the background as done; OnPaint draws through a buffer, and erasing first would make the
// control flicker.
BOOL CToneCurveCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CToneCurveCtrl::OnPaint()
{
    PaintBuffered(*this, [this](CDC& dc, const CRect& client) { PaintInto(dc, client); });
}

void CToneCurveCtrl::PaintInto(CDC& dc, const CRect&)
{
    Draw(dc, m_tools, m_owner.ToneHistogram(m_nChannel), m_owner.ToneHistogramMax(m_nChannel));

    const TransformParam& p = m_owner.ToneRecord(m_nChannel);
    CFont* oldFont = dc.SelectObject(&m_tools.font);
    CBrush* oldBrush = dc.SelectObject(&m_tools.curveBrush);
    CPen* oldPen = dc.SelectObject(IsWindowEnabled() ? &m_tools.curve : &m_tools.curveDisabled);
    const int yMin = 277 - p.HistogramMin;
    const int yMax = 277 - p.HistogramMax;
    const POINT curve[] = {
        {kPlotLeft, yMin}, {kPlotLeft + p.HistogramLow, yMin}, {kPlotLeft + p.HistogramHigh, yMax}, {kPlotRight, yMax}};
    dc.Polyline(curve, 4);

    const auto labels = tonecurve::Labels(p);
    const int xLow = kPlotLeft + p.HistogramLow;
    const int xHigh = kPlotLeft + p.HistogramHigh;
    dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(kKneeLabelColour);
    Label(dc, labels[0], CRect(xLow - 40, 278 - p.HistogramMin, xLow + 40, 298 - p.HistogramMin), DT_CENTER | DT_TOP);
    Label(dc, labels[1], CRect(xHigh - 40, yMax - 20, xHigh + 40, yMax), DT_CENTER | DT_BOTTOM);
    dc.SetTextColor(oldColour);
    Label(dc, labels[2], CRect(0, yMin - 10, kPlotLeft - 2, yMin + 10), DT_RIGHT | DT_VCENTER);
    Label(dc, labels[3], CRect(284, yMax - 10, 344, yMax + 10), DT_LEFT | DT_VCENTER);

    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldFont);
}

void CToneCurveCtrl::OnLButtonDown(UINT, CPoint point)
{
    // The channel without an image keeps its editor disabled; it takes no input.
    if (!IsWindowEnabled())
        return;
    const tonecurve::Knee knee = tonecurve::HitKnee(m_owner.ToneRecord(m_nChannel), point);
    if (knee == tonecurve::kNoKnee)
        return;
    if (m_owner.ToneRecord(m_nChannel).Histogram != 1)
        m_owner.EnableToneCurve(m_nChannel);
    m_knee = knee;
    m_bPressed = TRUE;
    // Capture keeps the moves and the release coming when the pointer leaves the control; DragKnee
    // clamps the points from outside.
    SetCapture();
}

void CToneCurveCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_bPressed)
        DragTo(point);
}

void CToneCurveCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bPressed)
        return;
    // The last move has to come before the reset, as DragTo uses m_knee and kNoKnee would move
    // nothing.
    DragTo(point);
    m_bPressed = FALSE;
    m_knee = tonecurve::kNoKnee;
    ReleaseCapture();
}

void CToneCurveCtrl::DragTo(CPoint point)
{
    tonecurve::DragKnee(m_owner.ToneRecord(m_nChannel), m_knee, point);
    Invalidate(FALSE);
    m_owner.ApplyTone(m_nChannel, FALSE);
}
