// The time-course graph: the mean FL1 and FL2 intensities of an ROI and their ratio, one point per
// captured round, against the round's elapsed time. The panel that hosts it owns the scales; the
// drawing itself is a plain function of the copied records and the scales, so that a worker can
// render it into a memory context of its own without touching the window.
#pragma once

#include "RatioValue.h"
#include "ui/Afx.h"

#include <cstdint>
#include <string>
#include <vector>

class CExperimentDoc;
class CTimeGraphDlg;

// The records a drawing needs, copied from the document under its lock; drawing then holds no lock.
struct GraphSeries {
    std::vector<std::int32_t> startTimes; // start time of every round, seconds
    std::vector<CRatioValue> values; // the ratio series
    int mode = 2; // of the ratio request: 2 FL1, 3 FL2, 6 FL1, FL2 and their ratio
    int fl1Colour = 0; // display colour indexes of the filter set
    int fl2Colour = 0;
    std::string fl1Name;
    std::string fl2Name;

    static GraphSeries FromDocument(const CExperimentDoc& doc);
    int RoundCount() const { return static_cast<int>(startTimes.size()); }
    // Seconds from round 0 to round `round`; and from round 0 to the last round (0 without rounds).
    std::int64_t Elapsed(int round) const;
    int Span() const;
    // The first of the colour indexes 1, 2, 3 that neither FL1 nor FL2 uses (0 when none is free).
    int RatioColourIndex() const;
};

// Scroll bar information as the panel keeps it.
struct GraphScroll {
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
    bool operator==(const GraphScroll&) const = default;
};

// The scales of one drawing: the panel's zoom and scroll state.
struct GraphScales {
    double secondsPerDivision = 1.0;
    int timePos = 0; // horizontal scroll position, in divisions
    GraphScroll value{0, 4096, 4097, 0};
    double intensityPerDivision = 1024.0;
    double ratioMin = 0.0;
    double ratioSpan = 2.0;
    double ratioPerDivision = 0.5;
    bool grid = true;
};

// The visible time window of a time scale: it starts t0 seconds after round 0 and lasts `seconds`.
struct GraphTimeWindow {
    int t0 = 0;
    int seconds = 0;
};
GraphTimeWindow VisibleTimeWindow(double secondsPerDivision, int timePos);

// The plot rectangle inside a drawing of w x h pixels.
CRect GraphPlotRect(int width, int height);
// The x of an elapsed time (seconds since round 0) between `left` and `right`; at `left` when the
// window lasts 0 seconds.
int GraphTimeX(std::int64_t elapsed, const GraphTimeWindow& window, int left, int right);
// The 1-based number of the round nearest in time to x (the later one when two are as near); 0
// without rounds or when the plot has no width.
int GraphRoundAtX(const GraphSeries& series, const CRect& plot, const GraphTimeWindow& window, int x);
// The display colour of a colour index: 1 blue, 2 green, 3 red, 0 the phase grey, others white.
COLORREF GraphIndexColour(int index);
// The visible intensity span of a scale: round(4 x per division), never below 1 so that the curve
// can divide by it.
int GraphIntensityViewSpan(double intensityPerDivision);

// What one drawing left behind, for the mouse.
struct GraphDrawResult {
    CRect plot;
    GraphTimeWindow window;
};

// Hover line and current-round marker, drawn only on the screen.
struct GraphDecorations {
    bool enabled = false;
    bool hovering = false;
    int hoverX = 0;
    int currentRound = -1;
};

// Draws the whole graph into `rect` (left and top 0); `rendering` scales the font to the rectangle.
GraphDrawResult DrawTimeGraph(CDC& dc, const CRect& rect, bool rendering, const GraphSeries& series,
                              const GraphScales& scales, const GraphDecorations& decorations);

class GraphView : public CWnd {
public:
    explicit GraphView(CTimeGraphDlg* owner);
    ~GraphView() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, const CRect& rect, UINT id);
    // Draws the panel's graph into the rectangle; decorations only when they are enabled.
    void Draw(CDC* dc, const CRect& rect, BOOL rendering);
    // The 1-based number of the round nearest to the point's x in the last drawing; 0 when none.
    int RoundAtPoint(CPoint point) const;
    void EnableDecorations(bool enable) { m_bDecorations = enable; }
    const CRect& PlotRect() const { return m_plot; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CTimeGraphDlg* m_pOwner;
    CRect m_plot;
    GraphTimeWindow m_window;
    GraphSeries m_series; // of the last drawing, for the mouse
    bool m_bTracking = false;
    bool m_bHovering = false;
    CPoint m_mouse;
    bool m_bDecorations = true;
};
