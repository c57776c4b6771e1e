// The time-course panel's computations: value ranges, zoom lists, time and value scales, paging and
// readout texts.
#include "TimeGraphDlg.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each test runs a table of cases through one or two plain functions, without a window or a
// document, and compares the numbers, scroll bars and texts that come back. The ranges found over
// the values are what the value scale works from, while the time scale comes from the length and
// interval of the run. Both scales return a scroll bar, and paging and clamping work on the
// positions of such a bar.
CRatioValue Value(int fl1, int fl2, double ratio)
{
    CRatioValue v;
    v.fl1Mean = static_cast<std::uint16_t>(fl1);
    v.fl2Mean = static_cast<std::uint16_t>(fl2);
    v.ratio = ratio;
    return v;
}

TEST(TimeGraphScales, RangesByModeWithTheirSmallestSpans)
{
    const std::vector<CRatioValue> values = {Value(100, 900, 0.5), Value(300, 700, 1.25)};
    // Where a span is too small, the minimum stays and the maximum moves up: means from 50 to 52
    // become 50 to 54, and equal ratios of 2.0 end at 2.01. Modes 2 and 3 leave the ratios out, so
    // their ratio range is the smallest span above 4096.
    const struct {
        const char* what;
        std::vector<CRatioValue> values;
        int mode;
        int iMin, iMax, iSpan;
        double rMin, rMax, rSpan;
    } cases[] = {
        {"no series", {}, 6, 0, 4096, 4096, 1.0 / 4096, 4096, 4096 - 1.0 / 4096},
        {"FL1 only", values, 2, 100, 300, 200, 4096, 4096.01, 0.01},
        {"FL2 only", values, 3, 700, 900, 200, 4096, 4096.01, 0.01},
        {"both and ratio", values, 6, 100, 900, 800, 0.5, 1.25, 0.75},
        {"equal ratios, close means", {Value(50, 51, 2.0), Value(52, 50, 2.0)}, 6, 50, 54, 4, 2.0, 2.01, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphRanges r = ComputeGraphRanges(c.values, c.mode);
        EXPECT_EQ(r.intensityMin, c.iMin);
        EXPECT_EQ(r.intensityMax, c.iMax);
        EXPECT_EQ(r.intensitySpan, c.iSpan);
        EXPECT_DOUBLE_EQ(r.ratioMin, c.rMin);
        // 4096.01 has no exact double, so taking 4096 from it misses 0.01 by more than
        // EXPECT_DOUBLE_EQ allows.
        EXPECT_NEAR(r.ratioMax, c.rMax, 1e-9);
        EXPECT_NEAR(r.ratioSpan, c.rSpan, 1e-9);
    }
}

TEST(TimeGraphScales, ZoomListsAreBounded)
{
    // These counts leave out "Fit", which the panel's list adds: 4 here means five entries there.
    const struct {
        int setting, entries;
    } cases[] = {{4, 4}, {1, 1}, {0, 0}, {-5, 0}, {kGraphZoomLimit, kGraphZoomLimit}, {100000, kGraphZoomLimit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(GraphZoomEntryCount(c.setting), c.entries);
    }
}

TEST(TimeGraphScales, TimeScaleFitZoomAndTheZoomThatCannotBe)
{
    // Seven divisions span the plot. Fit shares the run among them, 70 / 7 = 10 s, and ignores the
    // position. Zoomed, a division is interval * timeMax / zoom: at zoom 1 that is 10 * 4 / 1 = 40
    // s, so 100 s take three divisions, 0 to 2.
    const struct {
        const char* what;
        int zoom, span, interval, timeMax, position;
        double perDivision;
        GraphScroll scroll;
        bool zoomed;
    } cases[] = {
        {"fit", 0, 70, 10, 4, 3, 10.0, {0, 6, 7, 0}, false},
        {"fit of one round", 0, 0, 10, 4, 0, 0.0, {0, 6, 7, 0}, false},
        {"zoom 4: 10 s a division", 4, 990, 10, 4, 5, 10.0, {0, 98, 7, 5}, true},
        {"zoom 1, position cut to the maximum", 1, 100, 10, 4, 50, 40.0, {0, 2, 7, 2}, true},
        {"zoom on a short run", 2, 0, 10, 4, 0, 20.0, {0, 0, 7, 0}, true},
        {"no interval keeps fit", 2, 70, 0, 4, 0, 10.0, {0, 6, 7, 0}, false},
        {"negative interval keeps fit", 2, 70, -5, 4, 0, 10.0, {0, 6, 7, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GraphTimeScale s = ComputeTimeScale(c.zoom, c.span, c.interval, c.timeMax, c.position);
        EXPECT_DOUBLE_EQ(s.secondsPerDivision, c.perDivision);
        EXPECT_EQ(s.scroll, c.scroll);
        EXPECT_EQ(s.zoomed, c.zoomed);
    }
    // A very long run at the finest zoom: found at once, and kept within the scroll bar's range.
    const GraphTimeScale fine = ComputeTimeScale(kGraphZoomLimit, INT_MAX, 1, 1, 0);
    // The run would need more divisions than an int can hold. Ending 7 below INT_MAX leaves room
    // to add one page without overflow.
    EXPECT_EQ(fine.scroll.nMax, INT_MAX - 7);
}

TEST(TimeGraphScales, ValueScaleFitAndZoom)
{
    GraphRanges r;
    r.intensityMin = 100;
    r.intensityMax = 900;
    r.intensitySpan = 800;
    r.ratioMin = 0.5;
    r.ratioMax = 1.5;
    r.ratioSpan = 1.0;
    // Fit divides the span from the minimum up, 800 / 4 = 200. A zoom counts intensity from zero:
    // 900 / 4 / 2 = 112.5, with a page of 900 / 2 + 1 = 451. The ratio uses its span in both, 1.0
    // / 4 / 2 = 0.125. At zoom 1 the page covers the whole range, so no bar is shown.
    const struct {
        int zoom;
        double intensity, ratio;
        GraphScroll scroll;
        bool shown;
    } cases[] = {
        {0, 200, 0.25, {100, 900, 801, 100}, false},
        {1, 225, 0.25, {0, 900, 901, 0}, false},
        {2, 112.5, 0.125, {0, 900, 451, 0}, true},
        {4, 56.25, 0.0625, {0, 900, 226, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        const GraphValueScale s = ComputeValueScale(c.zoom, r);
        EXPECT_DOUBLE_EQ(s.intensityPerDivision, c.intensity);
        EXPECT_DOUBLE_EQ(s.ratioPerDivision, c.ratio);
        EXPECT_EQ(s.scroll, c.scroll);
        EXPECT_EQ(s.shown, c.shown);
    }
}

TEST(TimeGraphScales, SelectingARoundOutOfSightPagesByWholePages)
{
    // A page shows the divisions from position to position + 6. The position moves in sevens until
    // the division is in sight: from 7, division 30 takes 14, 21 and then 28, while from 14,
    // division 13 takes one page back to 7.
    const struct {
        int position, division, result;
    } cases[] = {
        {0, 3, 0}, {0, 6, 0}, {0, 7, 7}, {0, 20, 14}, {14, 3, 0}, {14, 13, 7}, {14, 14, 14}, {7, 30, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " to division " << c.division);
        EXPECT_EQ(PageTimePosition(c.position, c.division), c.result);
    }
    EXPECT_EQ(ClampScrollPosition({0, 98, 7, 0}, 95), 92);
    EXPECT_EQ(ClampScrollPosition({0, 98, 7, 0}, -3), 0);
}

TEST(TimeGraphScales, ReadoutTexts)
{
    GraphSeries s;
    s.fl1Name = "GFP";
    s.fl2Name = "RFP";
    s.values = {Value(120, 340, 0.352941)};
    // The pixel values differ from the series' 120, 340 and 0.3529, so a mix-up of the two sources
    // would show in the text.
    const int fl1 = 7;
    const int fl2 = 9;
    const double ratio = 1.5;
    const struct {
        const char* what;
        int mode;
        int index;
        const int* fl1;
        const int* fl2;
        const double* ratio;
        const char* round;
        const char* pixel;
    } cases[] = {
        {"FL1", 2, 0, &fl1, nullptr, nullptr, " GFP=120", " GFP=7"},
        {"FL2, no comma before it", 3, 0, nullptr, &fl2, nullptr, " RFP=340", " RFP=9"},
        {"all three", 6, 0, &fl1, &fl2, &ratio, " GFP=120, RFP=340, Ratio=0.3529", " GFP=7, RFP=9, Ratio=1.5000"},
        {"outside the series, nothing given", 6, 1, nullptr, nullptr, nullptr, "", ""},
        {"an unknown mode", 5, 0, nullptr, nullptr, &ratio, "", " Ratio=1.5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode picks what a round's text holds, while the pixel text goes by the pointers
        // given. Mode 5 therefore yields nothing for the round but still a ratio for the pixel.
        s.mode = c.mode;
        EXPECT_EQ(FormatRoundValues(s, c.index), c.round);
        EXPECT_EQ(FormatPixelValues(s, c.fl1, c.fl2, c.ratio), c.pixel);
    }
}

} // namespace
