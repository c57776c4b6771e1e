/*
 * Draws the time graph and turns mouse positions on it back into rounds. GraphView::Draw takes a
 * fresh copy of the records from the panel, lets DrawTimeGraph paint it with the panel's scales,
 * and keeps the copy together with the plot rectangle and time window that were used. The mouse
 * handlers read those three kept values, so a position refers to the last drawing and not to
 * records that arrived since. Mouse moves only store the position and invalidate the plot; the
 * hover line appears with the next paint.
 */
#include "GraphView.h"

#include "ExperimentDoc.h"
#include "PathUtil.h"
#include "Settings.h"
#include "TimeGraphDlg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A COLORREF holds blue in its high byte and red in its low byte, so 0xFF0000 is blue here and
// 0x0000FF is red.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kMarkerColour = 0xA65400;
constexpr COLORREF kGridColour = 0xC0C0C0;

// Pen colour of a curve: index 1 or less blue, 2 green, 3 or more red.
COLORREF CurveColour(int index)
{
    if (index <= 1)
        return 0xFF0000;
    if (index == 2)
        return 0x00FF00;
    return 0x0000FF;
}

// Far-off points are kept where the painter can still draw them; the clip hides them anyway.
int ClampCoordinate(double v) { return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6)); }

// Text positions: right-aligned ending at x, or centred on x; `top` is the text's top.
void TextRightOf(CDC& dc, int x, int top, const std::string& text)
{
    const CSize size = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    dc.TextOut(x - size.cx, top, text.c_str(), static_cast<int>(text.size()));
}
void TextCentred(CDC& dc, int x, int top, const std::string& text)
{
    const CSize size = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    dc.TextOut(x - size.cx / 2, top, text.c_str(), static_cast<int>(text.size()));
}

// The top of a value label of row k: its bottom on the axis for row 0, its top for row 4, else centred.
int LabelTop(int k, int y, int textHeight)
{
    if (k == 0)
        return y - textHeight + 2;
    if (k == 4)
        return y - 2;
    return y - textHeight / 2;
}

} // namespace

GraphSeries GraphSeries::FromDocument(const CExperimentDoc& doc)
{
    GraphSeries s;
    // Keep `lists` in scope to the end of the function: the request's mode below is meant to be
    // read under the same lock as the rounds and ratio values.
    auto lists = doc.Lists();
    s.startTimes.reserve(static_cast<std::size_t>(lists->rounds.GetSize()));
    for (int i = 0; i < lists->rounds.GetSize(); ++i)
        s.startTimes.push_back(lists->rounds[i].roundStartTime);
    s.values.reserve(static_cast<std::size_t>(lists->ratioValues.GetSize()));
    for (int i = 0; i < lists->ratioValues.GetSize(); ++i)
        s.values.push_back(lists->ratioValues[i]);
    // The calculation writes its request under the same lock.
    s.mode = doc.ratioRequest.channels;
    s.fl1Colour = doc.filterSettings.color[1];
    s.fl2Colour = doc.filterSettings.color[2];
    s.fl1Name = doc.filterSettings.GetName(2);
    s.fl2Name = doc.filterSettings.GetName(3);
    return s;
}

std::int64_t GraphSeries::Elapsed(int round) const
{
    // The first time is widened to 64 bits before the subtraction, so two distant 32-bit times
    // cannot overflow. `round` is not checked here: it must lie in 0..RoundCount() - 1, which also
    // rules out an empty series.
    return static_cast<std::int64_t>(startTimes[static_cast<std::size_t>(round)]) - startTimes.front();
}

int GraphSeries::Span() const
{
    // Times come from files: a span beyond the int range is cut rather than overflowed.
    return startTimes.empty() ? 0
                              : static_cast<int>(std::clamp<std::int64_t>(Elapsed(RoundCount() - 1), INT_MIN, INT_MAX));
}

int GraphSeries::RatioColourIndex() const
{
    // With FL1 on 1 and FL2 on 3 the ratio gets 2; with FL1 on 2 and FL2 on 3 it gets 1.
    for (int i = 1; i <= 3; ++i)
        if (fl1Colour != i && fl2Colour != i)
            return i;
    return 0;
}

GraphTimeWindow VisibleTimeWindow(double secondsPerDivision, int timePos)
{
    GraphTimeWindow w;
    w.t0 = static_cast<int>(std::lround(timePos * secondsPerDivision));
    // The end is rounded on its own and the start subtracted, so that both ends agree with the
    // rounded axis labels. At 1.5 seconds per division, position 0 gives 0 to 11 (11 seconds) and
    // position 1 gives 2 to 12 (10 seconds): the length can change by a second while scrolling.
    w.seconds = static_cast<int>(std::lround((timePos + 7) * secondsPerDivision)) - w.t0;
    return w;
}

CRect GraphPlotRect(int width, int height)
{
    // The margins are fractions of the drawing, so the plot grows with it: 800 x 600 pixels give
    // left 60, top 49, right 752 and bottom 544.
    return CRect(static_cast<int>(std::lround(0.075 * width)), static_cast<int>(std::lround(0.081 * height)),
                 width - static_cast<int>(std::lround(0.06 * width)),
                 height - static_cast<int>(std::lround(0.093 * height)));
}

int GraphTimeX(std::int64_t elapsed, const GraphTimeWindow& window, int left, int right)
{
    // A window of no length puts every round at the left edge.
    if (window.seconds <= 0)
        return left;
    // Rounds outside the window get an x outside left..right, which lets a curve enter and leave
    // the plot at the right slope. With a window of 0 to 70 seconds between x 60 and 760, a round
    // at 35 seconds lands at 60 + 350 = 410.
    const double e = static_cast<double>(elapsed - window.t0);
    return left + ClampCoordinate(std::round(e * (right - left) / window.seconds));
}

int GraphRoundAtX(const GraphSeries& series, const CRect& plot, const GraphTimeWindow& window, int x)
{
    const int width = plot.right - plot.left;
    const int n = series.RoundCount();
    if (width < 1 || n == 0)
        return 0;
    // The inverse of GraphTimeX: pixels from the left edge become seconds since round 0. The
    // product is formed in 64 bits, and the division drops the fraction of a second.
    const std::int64_t t =
        window.t0 + static_cast<std::int64_t>(x - plot.left) * window.seconds / static_cast<std::int64_t>(width);
    const std::int64_t a = series.startTimes[0] + t;
    // The search stops at the first round that starts after the wanted time, so it relies on start
    // times that do not decrease.
    for (int i = 1; i < n; ++i) {
        if (series.startTimes[static_cast<std::size_t>(i)] > a) {
            const std::int64_t before = a - series.startTimes[static_cast<std::size_t>(i - 1)];
            const std::int64_t after = series.startTimes[static_cast<std::size_t>(i)] - a;
            // Index i is the later round, whose 1-based number is i + 1, so i itself is the number
            // of the round before it. With starts 0, 10 and 20, second 14 gives round 2 and second
            // 15, the tie, gives round 3. A time before round 0 makes `before` negative and gives
            // round 1.
            return before < after ? i : i + 1;
        }
    }
    return n;
}

COLORREF GraphIndexColour(int index)
{
    // Differs from CurveColour outside 1..3: there index 0 is blue and indexes above 3 are red,
    // here they are grey and white.
    switch (index) {
    case 0: return GetPhaseGrey();
    case 1: return 0xFF0000;
    case 2: return 0x00FF00;
    case 3: return 0x0000FF;
    default: return kWhite;
    }
}

int GraphIntensityViewSpan(double intensityPerDivision)
{
    return std::max(1, static_cast<int>(std::lround(4.0 * intensityPerDivision)));
}

// Paints from back to front: frame, grid with ticks and labels, clipped curves, then the hover
// line and round marker. The pens, brush and font are locals, so each must be selected out of the
// context again before it is destroyed.
GraphDrawResult DrawTimeGraph(CDC& dc, const CRect& rect, bool rendering, const GraphSeries& series,
                              const GraphScales& scales, const GraphDecorations& decorations)
{
    const int w = rect.Width();
    const int h = rect.Height();
    GraphDrawResult result;
    dc.FillSolidRect(&rect, kWhite);

    const CRect plot = GraphPlotRect(w, h);
    result.plot = plot;
    CPen blackPen(PS_SOLID, 1, kBlack);
    CBrush whiteBrush(kWhite);
    CPen* oldPen = dc.SelectObject(&blackPen);
    CBrush* oldBrush = dc.SelectObject(&whiteBrush);
    dc.Rectangle(&plot);

    CFont font;
    if (rendering)
        font.CreatePointFont(std::min(w, h) / 2, "Arial", &dc);
    else
        font.CreatePointFont(80, "Arial", &dc);
    CFont* oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldTextColour = dc.SetTextColor(kBlack);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const int textHeight = tm.tmHeight;

    const int mode = series.mode;
    const int ratioIndex = series.RatioColourIndex();
    const COLORREF ratioColour = GraphIndexColour(ratioIndex);
    TextRightOf(dc, plot.left - 1, 0, "Intensity");
    if (mode == 6) {
        dc.SetTextColor(ratioColour);
        dc.TextOut(plot.right + 2, 0, "Ratio", 5);
        dc.SetTextColor(kBlack);
    }

    CPen gridPen(PS_SOLID, 1, kGridColour);
    // Time axis: seven divisions from the scroll position.
    const double d = scales.secondsPerDivision;
    const int p = scales.timePos;
    for (int k = 1; k <= 6; ++k) {
        // Multiplying before dividing by 7 keeps the rounding error below one pixel at each line
        // instead of letting it add up across the divisions.
        const int x = plot.left + k * (plot.right - plot.left) / 7;
        if (scales.grid) {
            dc.SelectObject(&gridPen);
            dc.MoveTo(x, plot.top + 1);
            dc.LineTo(x, plot.bottom - 1);
        }
        dc.SelectObject(&blackPen);
        dc.MoveTo(x, plot.bottom - 5);
        dc.LineTo(x, plot.bottom - 1);
        const int seconds = static_cast<int>(std::lround((k + p) * d));
        TextCentred(dc, x, plot.bottom, FormatElapsedTime(seconds, true, true));
    }

    // Value axis: four divisions above the bottom value of the scroll state.
    const GraphScroll& v = scales.value;
    // The scroll position counts down from the top, so `a` is how far the view's lower end lies
    // above nMin. For a range of 0..4096 with a page of 1025, position 0 gives a = 3072 and
    // position 3072 gives a = 0.
    const int a = v.nMax - v.nPos - v.nPage + 1;
    const int bottomIntensity = v.nMin + a;
    const int valueRange = v.nMax - v.nMin;
    // The ratio axis follows the same scroll bar by proportion: a = 3072 of 4096 with a ratio span
    // of 2 puts the bottom 1.5 above ratioMin. An empty range would divide by zero, so it stays at
    // ratioMin.
    const double bottomRatio = (valueRange != 0 ? a * scales.ratioSpan / valueRange : 0.0) + scales.ratioMin;
    for (int k = 0; k <= 4; ++k) {
        const int y = plot.bottom - k * (plot.bottom - plot.top) / 4;
        // Divisions 0 and 4 coincide with the frame, so they get a label but no grid line or tick.
        if (k >= 1 && k <= 3) {
            if (scales.grid) {
                dc.SelectObject(&gridPen);
                dc.MoveTo(plot.left + 1, y);
                dc.LineTo(plot.right - 1, y);
            }
            dc.SelectObject(&blackPen);
            dc.MoveTo(plot.left + 1, y);
            dc.LineTo(plot.left + 5, y);
            if (mode == 6) {
                dc.MoveTo(plot.right - 5, y);
                dc.LineTo(plot.right - 1, y);
            }
        }
        char text[64];
        std::snprintf(text, sizeof text, "%d",
                      bottomIntensity + static_cast<int>(std::lround(k * scales.intensityPerDivision)));
        TextRightOf(dc, plot.left - 1, LabelTop(k, y, textHeight), text);
        // Below 0.01 per division, neighbouring labels with two decimals could read the same, so
        // just the bottom and top ones are drawn.
        if (mode == 6 && (k == 0 || k == 4 || scales.ratioPerDivision >= 0.01)) {
            std::snprintf(text, sizeof text, "%.2lf", k * scales.ratioPerDivision + bottomRatio);
            dc.SetTextColor(ratioColour);
            dc.TextOut(plot.right + 3, LabelTop(k, y, textHeight), text, static_cast<int>(std::strlen(text)));
            dc.SetTextColor(kBlack);
        }
    }

    // Curves, clipped to the plot.
    const int saved = dc.SaveDC();
    // The right edge of a clip rectangle is exclusive; the extra column lets a marker at x =
    // plot.right show.
    dc.IntersectClipRect(plot.left, plot.top, plot.right + 1, plot.bottom);
    const int gl = plot.left + 1;
    const int gt = plot.top + 1;
    const int gr = plot.right - 1;
    const int gb = plot.bottom - 1;
    const GraphTimeWindow window = VisibleTimeWindow(d, p);
    result.window = window;
    const int intensitySpan = GraphIntensityViewSpan(scales.intensityPerDivision);
    const double ratioSpan = 4.0 * scales.ratioPerDivision;
    // Values and rounds are separate lists and may differ in length; stopping at the shorter one
    // keeps both indexes valid.
    const int n = std::min(static_cast<int>(series.values.size()), series.RoundCount());

    const auto curve = [&](COLORREF colour, auto yOf) {
        if (n < 1)
            return;
        CPen pen(PS_SOLID, 1, colour);
        dc.SelectObject(&pen);
        for (int j = 0; j < n; ++j) {
            const int x = GraphTimeX(series.Elapsed(j), window, gl, gr);
            const int y = yOf(series.values[static_cast<std::size_t>(j)]);
            if (j == 0)
                dc.MoveTo(x, y);
            else
                dc.LineTo(x, y);
            // A single round has no second point to join, so its value is drawn as a level line to
            // the right edge.
            if (n == 1)
                dc.LineTo(gr, y);
        }
        // `pen` is destroyed when the lambda returns, so the black pen has to replace it in the
        // context first.
        dc.SelectObject(&blackPen);
    };
    // The positive span guards the division below. The ratio is drawn first, which puts the
    // intensity curves on top where they cross.
    if (mode == 6 && ratioSpan > 0) {
        curve(CurveColour(ratioIndex), [&](const CRatioValue& value) {
            return gb - ClampCoordinate(std::round((value.ratio - bottomRatio) * (gb - gt) / ratioSpan));
        });
    }
    const auto intensityY = [&](int mean) {
        // The 64-bit offset keeps the product with the plot height from overflowing. With a bottom
        // of 1024, a span of 4096 and 400 pixels of height, a mean of 3072 lies 2048 * 400 / 4096
        // = 200 pixels above gb.
        const std::int64_t offset = static_cast<std::int64_t>(mean) - bottomIntensity;
        return gb - ClampCoordinate(static_cast<double>(offset * (gb - gt) / intensitySpan));
    };
    if (mode == 2 || mode == 6)
        curve(CurveColour(series.fl1Colour), [&](const CRatioValue& value) { return intensityY(value.fl1Mean); });
    if (mode == 3 || mode == 6)
        curve(CurveColour(series.fl2Colour), [&](const CRatioValue& value) { return intensityY(value.fl2Mean); });

    if (decorations.enabled) {
        if (decorations.hovering) {
            CPen hoverPen(PS_SOLID, 1, kMarkerColour);
            dc.SelectObject(&hoverPen);
            dc.MoveTo(decorations.hoverX, plot.top);
            dc.LineTo(decorations.hoverX, plot.bottom);
            dc.SelectObject(&blackPen);
        }
        const int c = decorations.currentRound;
        // In a window of no length GraphTimeX would put any round at the left edge, so no marker
        // is drawn then. A round outside the window is hidden by the clip.
        if (c >= 0 && c < series.RoundCount() && window.seconds > 0) {
            CPen markerPen(PS_SOLID, 3, kMarkerColour);
            dc.SelectObject(&markerPen);
            const int x = GraphTimeX(series.Elapsed(c), window, plot.left, plot.right);
            dc.MoveTo(x, plot.top);
            dc.LineTo(x, plot.bottom);
            dc.SelectObject(&blackPen);
        }
    }
    // Removes the clip and brings back the black pen that was selected at SaveDC; the caller's own
    // objects are put back below.
    dc.RestoreDC(saved);

    dc.SetTextColor(oldTextColour);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    return result;
}

BEGIN_MESSAGE_MAP(GraphView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

GraphView::GraphView(CTimeGraphDlg* owner) : m_pOwner(owner) { }

GraphView::~GraphView() = default;

BOOL GraphView::Create(CWnd* parent, const CRect& rect, UINT id)
{
    // A class registered with style 0 has no background brush and no CS_DBLCLKS, so the second
    // press of a double click arrives as another WM_LBUTTONDOWN.
    return CWnd::Create(AfxRegisterWndClass(0), "GraphView", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void GraphView::Draw(CDC* dc, const CRect& rect, BOOL rendering)
{
    if (!dc || !m_pOwner)
        return;
    m_series = m_pOwner->CopySeries();
    GraphDecorations decorations;
    decorations.enabled = m_bDecorations;
    decorations.hovering = m_bHovering;
    decorations.hoverX = m_mouse.x;
    decorations.currentRound = m_pOwner->CurrentRound();
    const GraphDrawResult drawn =
        DrawTimeGraph(*dc, rect, rendering != FALSE, m_series, m_pOwner->Scales(), decorations);
    // Replaced on each call, whatever the target, so RoundAtPoint measures against the rectangle
    // drawn last.
    m_plot = drawn.plot;
    m_window = drawn.window;
}

int GraphView::RoundAtPoint(CPoint point) const { return GraphRoundAtX(m_series, m_plot, m_window, point.x); }

void GraphView::OnPaint()
{
    // Constructed ahead of the early returns because it validates the update region; without it an
    // empty client area would keep receiving WM_PAINT.
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    CDC mem;
    CBitmap bitmap;
    if (!mem.CreateCompatibleDC(&paint) || !bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height()))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    Draw(&mem, client, FALSE);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

// OnPaint covers the whole client area from its bitmap, so erasing first would only add flicker.
BOOL GraphView::OnEraseBkgnd(CDC*) { return TRUE; }

void GraphView::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        // Leave tracking ends with each WM_MOUSELEAVE and has to be requested again. If the
        // request fails no hover line is started, since no message would come to remove it.
        if (!::TrackMouseEvent(&track))
            return;
        m_bTracking = true;
    }
    m_mouse = point;
    m_bHovering = true;
    InvalidateRect(&m_plot, FALSE);
    // RoundAtPoint counts from 1 with 0 for none; subtracting 1 gives the panel an index from 0,
    // with -1 for none as on mouse leave.
    if (m_pOwner)
        m_pOwner->ShowRoundValues(RoundAtPoint(point) - 1);
}

LRESULT GraphView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    m_bTracking = false;
    m_bHovering = false;
    InvalidateRect(&m_plot, FALSE);
    if (m_pOwner)
        m_pOwner->ShowRoundValues(-1);
    return 0;
}

void GraphView::OnLButtonDown(UINT, CPoint point)
{
    // Clicks count inside the plot alone, while hovering reacts over the whole window. PtInRect
    // leaves out the right and bottom edges.
    if (m_pOwner && m_plot.PtInRect(point))
        m_pOwner->GoToRound(RoundAtPoint(point) - 1);
}
