// The time-course graph: its plot geometry, round picking, colours, and what a drawing shows.
#include "GraphView.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kMarker = 0xA65400;

GraphSeries Series(std::vector<std::int32_t> starts, std::vector<CRatioValue> values, int mode, int fl1Colour = 2,
                   int fl2Colour = 3)
{
    GraphSeries s;
    s.startTimes = std::move(starts);
    s.values = std::move(values);
    s.mode = mode;
    s.fl1Colour = fl1Colour;
    s.fl2Colour = fl2Colour;
    return s;
}

CRatioValue Value(int fl1, int fl2, double ratio)
{
    CRatioValue v;
    v.fl1Mean = static_cast<std::uint16_t>(fl1);
    v.fl2Mean = static_cast<std::uint16_t>(fl2);
    v.ratio = ratio;
    return v;
}

// Fit scales over intensities 0..4096 and ratios 0..2.
GraphScales FitScales(double secondsPerDivision)
{
    GraphScales s;
    s.secondsPerDivision = secondsPerDivision;
    s.value = {0, 4096, 4097, 0};
    s.intensityPerDivision = 1024;
    s.ratioMin = 0;
    s.ratioSpan = 2.0;
    s.ratioPerDivision = 0.5;
    return s;
}

// A drawing into a memory context, read back pixel by pixel.
class Drawing {
public:
    Drawing(int w, int h) : m_w(w), m_h(h)
    {
        ui::test::StartToolkit();
        m_dc.CreateCompatibleDC(nullptr);
        m_bitmap.CreateCompatibleBitmap(&m_dc, w, h);
        m_old = m_dc.SelectObject(&m_bitmap);
    }
    ~Drawing() { m_dc.SelectObject(m_old); }
    GraphDrawResult Draw(const GraphSeries& series, const GraphScales& scales, const GraphDecorations& d = {},
                         bool rendering = false)
    {
        return DrawTimeGraph(m_dc, CRect(0, 0, m_w, m_h), rendering, series, scales, d);
    }
    COLORREF Pixel(int x, int y) const { return m_dc.GetPixel(x, y); }
    // Whether some pixel of the area shows this pure colour (text is smoothed, its core keeps the colour's
    // hue: its own channels bright, the others dark).
    bool ShowsHue(const CRect& area, COLORREF colour) const
    {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const COLORREF c = Pixel(x, y);
                bool match = true;
                for (int shift : {0, 8, 16}) {
                    const int want = (colour >> shift) & 0xFF;
                    const int got = (c >> shift) & 0xFF;
                    match = match && (want ? got > 160 : got < 90);
                }
                if (match)
                    return true;
            }
        return false;
    }
    bool ShowsExactly(const CRect& area, COLORREF colour) const
    {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (Pixel(x, y) == colour)
                    return true;
        return false;
    }

private:
    int m_w, m_h;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

TEST(GraphGeometry, PlotRectangleFollowsTheDrawingSize)
{
    const struct {
        int w, h;
        CRect plot;
    } cases[] = {
        {672, 156, CRect(50, 13, 632, 141)}, // the panel's window
        {700, 200, CRect(53, 16, 658, 181)},
        {0, 0, CRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(GraphPlotRect(c.w, c.h), c.plot);
    }
}

TEST(GraphGeometry, AClickPicksTheRoundNearestInTimeAndTheLaterOneMidway)
{
    const GraphSeries series = Series({100, 110, 120, 140}, {}, 2);
    const CRect plot(50, 13, 632, 141); // 582 pixels for 40 seconds
    const GraphTimeWindow window{0, 40};
    const auto xAt = [&](double seconds) { return 50 + static_cast<int>(seconds * 582 / 40 + 0.99); };
    const struct {
        const char* what;
        int x;
        int round; // 1-based
    } cases[] = {
        {"left edge", 50, 1},
        {"nearer the first", xAt(4), 1},
        {"midway between the first two", xAt(5), 2},
        {"nearer the second", xAt(6), 2},
        {"nearer the last", xAt(31), 4},
        {"nearer the third", xAt(29), 3},
        {"right edge", 632, 4},
        {"beyond the right edge", 700, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GraphRoundAtX(series, plot, window, c.x), c.round);
    }
    EXPECT_EQ(GraphRoundAtX(Series({}, {}, 2), plot, window, 100), 0) << "no rounds";
    EXPECT_EQ(GraphRoundAtX(series, CRect(50, 13, 50, 141), window, 50), 0) << "no plot width";
    // A later window starts its time at t0.
    EXPECT_EQ(GraphRoundAtX(series, plot, GraphTimeWindow{20, 20}, 50), 3);
}

TEST(GraphGeometry, RatioColourIsTheColourNeitherChannelUses)
{
    const struct {
        int fl1, fl2;
        int index;
        COLORREF colour;
    } cases[] = {
        {2, 3, 1, kBlue},
        {1, 2, 3, kRed},
        {1, 3, 2, kGreen},
        {3, 3, 1, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "FL1 " << c.fl1 << ", FL2 " << c.fl2);
        const GraphSeries s = Series({}, {}, 6, c.fl1, c.fl2);
        EXPECT_EQ(s.RatioColourIndex(), c.index);
        EXPECT_EQ(GraphIndexColour(s.RatioColourIndex()), c.colour);
    }
    EXPECT_EQ(GraphIndexColour(7), 0xFFFFFFu);
}

TEST(GraphGeometry, TimeWindowAndRoundPositions)
{
    const GraphTimeWindow fit = VisibleTimeWindow(10.0, 0);
    EXPECT_EQ(fit.t0, 0);
    EXPECT_EQ(fit.seconds, 70);
    const GraphTimeWindow paged = VisibleTimeWindow(2.5, 7);
    EXPECT_EQ(paged.t0, 18); // round(17.5)
    EXPECT_EQ(paged.seconds, 35 - 18);
    EXPECT_EQ(GraphTimeX(35, GraphTimeWindow{0, 70}, 51, 631), 51 + 290);
    EXPECT_EQ(GraphTimeX(35, GraphTimeWindow{0, 0}, 51, 631), 51) << "a window of no length";
    // The visible intensity span never reaches 0, which the curve divides by.
    EXPECT_EQ(GraphIntensityViewSpan(1024), 4096);
    EXPECT_EQ(GraphIntensityViewSpan(0.1), 1);
    EXPECT_EQ(GraphIntensityViewSpan(0.0), 1);
}

TEST(GraphGeometry, StartTimesFromAFileFarApartAreCutNotOverflowed)
{
    const GraphSeries series =
        Series({-2000000000, 0, 2000000000}, {Value(1, 1, 1), Value(2, 2, 2), Value(3, 3, 3)}, 6);
    EXPECT_EQ(series.Elapsed(2), 4000000000LL);
    EXPECT_EQ(series.Span(), INT_MAX);
    EXPECT_EQ(Series({}, {}, 2).Span(), 0);
    Drawing d(672, 156);
    const GraphDrawResult r = d.Draw(series, FitScales(series.Span() / 7.0));
    // The window ends at the cut span, nearer the middle round than the last.
    EXPECT_EQ(GraphRoundAtX(series, r.plot, r.window, r.plot.right - 1), 2);
}

TEST(GraphDrawing, ASmallRangeAtAHighZoomStillDraws)
{
    Drawing d(672, 156);
    GraphScales scales = FitScales(10);
    scales.value = {0, 4, 2, 0}; // intensity max 4 at zoom 3
    scales.intensityPerDivision = 4.0 / 9 * 0.25; // round(4 x per division) = 0
    for (int mode : {2, 3, 6}) {
        SCOPED_TRACE(mode);
        const GraphDrawResult r =
            d.Draw(Series({0, 10, 20}, {Value(1, 2, 0.5), Value(3, 4, 0.75), Value(2, 2, 1)}, mode), scales);
        EXPECT_EQ(r.plot, CRect(50, 13, 632, 141));
    }
}

TEST(GraphDrawing, OneValueRunsAcrossThePlotInEveryCurve)
{
    // One round: "Fit" gives 0 seconds per division, a visible window of 0 seconds.
    Drawing d(672, 156);
    GraphScales scales = FitScales(0);
    // FL1 at 1024 (a quarter up), FL2 at 3072 (three quarters), ratio 1.0 (half way).
    d.Draw(Series({500}, {Value(1024, 3072, 1.0)}, 6, 2, 3), scales);
    const CRect plot(50, 13, 632, 141);
    for (const auto& [colour, name] : {std::pair{kGreen, "FL1"}, std::pair{kRed, "FL2"}, std::pair{kBlue, "ratio"}}) {
        SCOPED_TRACE(name);
        int columns = 0;
        // A line leaves out its end point: from the curve area's left edge up to its right edge.
        for (int x = plot.left + 1; x < plot.right - 1; ++x)
            if (d.ShowsExactly(CRect(x, plot.top + 1, x + 1, plot.bottom - 1), colour))
                ++columns;
        EXPECT_EQ(columns, plot.right - 2 - plot.left) << "every column of the curve area";
    }
    EXPECT_FALSE(d.ShowsExactly(CRect(0, 0, 672, 156), kMarker)) << "no round marker for a window of 0 seconds";
}

TEST(GraphDrawing, RatioCurveAndLabelsTakeTheFreeColour)
{
    const struct {
        int fl1, fl2;
        COLORREF ratio;
    } cases[] = {{2, 3, kBlue}, {1, 2, kRed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "FL1 " << c.fl1 << ", FL2 " << c.fl2);
        Drawing d(672, 156);
        d.Draw(Series({0, 10, 20}, {Value(100, 200, 0.5), Value(300, 400, 1.5), Value(200, 100, 1.0)}, 6, c.fl1, c.fl2),
               FitScales(20.0 / 7));
        EXPECT_TRUE(d.ShowsHue(CRect(634, 0, 672, 12), c.ratio)) << "\"Ratio\" over the right axis";
        EXPECT_TRUE(d.ShowsHue(CRect(635, 120, 672, 141), c.ratio)) << "the bottom ratio label";
        EXPECT_TRUE(d.ShowsExactly(CRect(51, 14, 631, 140), c.ratio)) << "the ratio curve";
    }
}

TEST(GraphDrawing, MiddleRatioLabelsOnlyFromARatioPerDivisionOf0Point01)
{
    const GraphSeries series = Series({0, 10}, {Value(100, 200, 0.5), Value(300, 400, 0.52)}, 6);
    const CRect middleRows(635, 40, 672, 115); // the labels of rows 1 to 3, not of rows 0 and 4
    for (const auto& [perDivision, shown] : {std::pair{0.02, true}, std::pair{0.005, false}}) {
        SCOPED_TRACE(perDivision);
        Drawing d(672, 156);
        GraphScales scales = FitScales(10.0 / 7);
        scales.ratioPerDivision = perDivision;
        scales.ratioSpan = 4 * perDivision;
        d.Draw(series, scales);
        EXPECT_EQ(d.ShowsHue(middleRows, kBlue), shown);
        EXPECT_TRUE(d.ShowsHue(CRect(635, 0, 672, 30), kBlue)) << "the top label stays";
    }
}

TEST(GraphDrawing, DecorationsOnlyWhenEnabled)
{
    const GraphSeries series = Series({0, 10, 20}, {Value(100, 200, 0.5), Value(300, 400, 1.5), Value(1, 1, 1)}, 2);
    const CRect all(0, 0, 672, 156);
    GraphDecorations on{true, true, 300, 1};
    GraphDecorations off = on;
    off.enabled = false;
    Drawing shown(672, 156);
    shown.Draw(series, FitScales(20.0 / 7), on);
    EXPECT_TRUE(shown.ShowsExactly(CRect(300, 20, 301, 130), kMarker)) << "hover line";
    EXPECT_TRUE(shown.ShowsExactly(CRect(50 + 291 - 1, 20, 50 + 291 + 2, 130), kMarker)) << "current round";
    Drawing hidden(672, 156);
    hidden.Draw(series, FitScales(20.0 / 7), off);
    EXPECT_FALSE(hidden.ShowsExactly(all, kMarker));
}

} // namespace
