// The temperature log window over a document's samples: the range texts, the scroll range and
// "Fit", the bands behind running samples, the time axis labels, the tooltips and the painting.
#include "TemperatureLogDlg.h"

#include "PanelHost.h"

#include "PathUtil.h"
#include "model/ExperimentDoc.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>

using panelstest::PanelHost;

namespace {

// Temperatures are whole tenths of a degree: 365 is shown as 36.5. The last two arguments are
// flags, and running goes into the timelapse field.
CTemperatureSample Sample(int chamber, int water, int outside, int stable, int running)
{
    CTemperatureSample s;
    s.chamberA = chamber;
    s.water = water;
    s.outside = outside;
    s.stable = stable;
    s.timelapse = running;
    return s;
}

// Makes samples that differ only in their flags. Each pair is {stable, running}, in that order;
// the temperatures are the same throughout.
std::vector<CTemperatureSample> Flags(const std::vector<std::pair<int, int>>& stableRunning)
{
    std::vector<CTemperatureSample> samples;
    for (const auto& [stable, running] : stableRunning)
        samples.push_back(Sample(370, 380, 250, stable, running));
    return samples;
}

TEST(TemperatureLogRules, RangeEntriesReadAsDaysHoursAndMinutes)
{
    std::vector<std::string> texts;
    // The entry 0 stands for "Fit" and has no length to write out, so it is left out.
    for (const int minutes : kLogRanges)
        if (minutes)
            texts.push_back(LogRangeText(minutes));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"10 min ", "30 min ", "1 hour ", "2 hour ", "4 hour ", "8 hour ", "12 hour ",
                                        "1 day ", "3 day ", "7 day "}));
    // 1530 minutes are 1440 + 60 + 30. Each part ends with a space, the last one too.
    EXPECT_EQ(LogRangeText(1530), "1 day 1 hour 30 min ");
}

// The last start is the number of samples less the range, here 500 - 60 = 440. Keeping the end
// goes there; otherwise the current place stays unless it lies beyond, so 100 stays and 470
// becomes 440. With 30 samples the start is held at 0 instead of going negative.
TEST(TemperatureLogRules, ScrollStateForEachRangeAndKeepEnd)
{
    const struct {
        const char* what;
        int samples, range, current;
        bool keepEnd;
        // In the order max, page, position, span, bar shown. For "Fit" the span counts the steps
        // between samples, 499 for 500 samples, but is never less than 1, even with one sample or
        // none. The current position is ignored and the bar hidden.
        LogScrollState expected;
    } rows[] = {
        {"an hour at the end of 500", 500, 60, 0, true, {499, 60, 440, 60, true}},
        {"an hour keeps its place", 500, 60, 100, false, {499, 60, 100, 60, true}},
        {"an hour no later than the last start", 500, 60, 470, false, {499, 60, 440, 60, true}},
        {"an hour over fewer samples", 30, 60, 0, true, {29, 60, 0, 60, true}},
        {"fit over 500", 500, 0, 200, true, {499, 499, 0, 499, false}},
        {"fit over one sample", 1, 0, 0, true, {0, 1, 0, 1, false}},
        {"fit over none", 0, 0, 0, true, {0, 1, 0, 1, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const LogScrollState s = ComputeLogScroll(row.samples, row.range, row.current, row.keepEnd);
        EXPECT_EQ(s.max, row.expected.max);
        EXPECT_EQ(s.page, row.expected.page);
        EXPECT_EQ(s.position, row.expected.position);
        EXPECT_EQ(s.span, row.expected.span);
        EXPECT_EQ(s.showBar, row.expected.showBar);
    }
}

TEST(TemperatureLogRules, BandsCoverRunningStretchesAndSplitWhereStabilityChanges)
{
    const struct {
        const char* what;
        std::vector<CTemperatureSample> samples;
        int first, last;
        // Each band is its first sample, its last sample and whether it is stable. Neighbouring
        // bands share the sample where stability changes, so {0, 2} is followed by {2, 3} without
        // a gap. A lone running sample has no width and gives no band, and the visible range cuts
        // a longer run.
        std::vector<LogBand> bands;
    } rows[] = {
        {"one stable run", Flags({{0, 0}, {1, 1}, {1, 1}, {1, 1}, {0, 0}}), 0, 4, {{1, 3, true}}},
        {"a lone running sample", Flags({{0, 0}, {1, 1}, {0, 0}}), 0, 2, {}},
        {"stability changes", Flags({{1, 1}, {1, 1}, {0, 1}, {0, 1}}), 0, 3, {{0, 2, true}, {2, 3, false}}},
        {"fluctuating back to stable", Flags({{0, 1}, {1, 1}, {1, 1}}), 0, 2, {{0, 1, false}, {1, 2, true}}},
        {"cut at the visible end", Flags({{1, 1}, {1, 1}, {1, 1}, {1, 1}}), 1, 2, {{1, 2, true}}},
        {"nothing running", Flags({{1, 0}, {1, 0}}), 0, 1, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FindLogBands(row.samples, row.first, row.last), row.bands);
    }
}

// Samples are a minute apart and the axis is cut into tenths, so label k stands at first + span *
// k / 10 minutes. For span 60, first 440 and k 4 that is 440 + 24 = 464 minutes, or 7h44m; for
// span 499 and k 4 it is 199.6 minutes, or 3h19m36s. Parts that are zero are left out, and hours
// are not turned into days.
TEST(TemperatureLogRules, TimeAxisLabelsGiveTheElapsedTime)
{
    const struct {
        int span, first, k;
        const char* text;
    } rows[] = {
        {60, 0, 2, "12m"}, {60, 440, 4, "7h44m"}, {10080, 0, 2, "33h36m"}, {3, 0, 2, "36s"},
        {1, 0, 8, "48s"},  {10, 0, 6, "6m"},      {5, 1, 2, "2m"},         {499, 0, 4, "3h19m36s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.span) + " " + std::to_string(row.first) + " " + std::to_string(row.k));
        EXPECT_EQ(LogTickLabel(row.span, row.first, row.k), row.text);
    }
}

// Puts the log window over an empty document that tests fill themselves. They usually append
// samples, choose a range and then show the window, as the view is worked out from what is there
// at that time.
class TemperatureLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<PanelHost>();
        m_document.timeLoggingStart = 1767258000; // 2026-01-01 09:00 UTC
        m_log = std::make_unique<TemperatureLogDlg>();
        m_log->m_pMainDlg = &m_host->services;
        m_log->m_pDocument = &m_document;
        ASSERT_TRUE(m_log->Create(IDD_TEMPERATURE_LOG, &m_host->main));
        // A fixed size gives the plot a known width; the tooltip test needs more than 4 pixels
        // between samples.
        m_log->SetWindowPos(nullptr, 0, 0, 479, 266, SWP_NOZORDER);
    }
    void TearDown() override
    {
        // The window points at the host's services and has the host's main window as parent, so it
        // goes first.
        if (m_log && m_log->GetSafeHwnd())
            m_log->DestroyWindow();
        m_log.reset();
        m_host.reset();
    }
    void Append(const std::vector<CTemperatureSample>& samples)
    {
        for (const CTemperatureSample& s : samples)
            m_document.AppendTemperatureSample(s);
    }
    void AppendSteady(int count)
    {
        // Chamber values cycle through 370 to 376 and outside ones through 250 to 260, starting
        // over on each call. None of the samples is running, so there are no bands.
        for (int i = 0; i < count; ++i)
            m_document.AppendTemperatureSample(Sample(370 + i % 7, 380, 250 + i % 11, 1, 0));
    }
    void Show()
    {
        m_log->ShowWindow(SW_SHOW);
        m_log->OnShowPanel();
        ui::test::Flush();
    }
    SCROLLINFO Scroll()
    {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        m_log->m_scroll.GetScrollInfo(&info, SIF_ALL);
        return info;
    }
    void ChooseRange(int minutes)
    {
        // Looks for the minutes stored with the entry, not for its position or text. A length that
        // is not in the list leaves the choice as it was.
        for (int i = 0; i < m_log->m_range.GetCount(); ++i)
            if (static_cast<int>(m_log->m_range.GetItemData(i)) == minutes)
                ui::test::ChooseComboItem(m_log->m_range.GetSafeHwnd(), i);
        ui::test::Flush();
    }

    std::unique_ptr<PanelHost> m_host;
    CExperimentDoc m_document;
    std::unique_ptr<TemperatureLogDlg> m_log;
};

TEST_F(TemperatureLogTest, AnHourOf500SamplesStartsAt440AndFitShowsThemAll)
{
    AppendSteady(500);
    ChooseRange(60);
    Show();
    TemperatureLogWnd& graph = *m_log->Graph();
    EXPECT_EQ(graph.m_nFirst, 440);
    EXPECT_EQ(graph.m_nSpan, 60);
    SCROLLINFO s = Scroll();
    EXPECT_EQ(s.nMax, 499);
    EXPECT_EQ(s.nPage, 60u);
    EXPECT_EQ(s.nPos, 440);
    EXPECT_TRUE(m_log->m_scroll.IsWindowVisible());

    // A scroll to the left end, then a new sample: the view keeps its place.
    m_log->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_TOP, 0), reinterpret_cast<LPARAM>(m_log->m_scroll.GetSafeHwnd()));
    EXPECT_EQ(graph.m_nFirst, 0);
    // One page is the chosen range, so the view moves from 0 to 60.
    m_log->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0),
                       reinterpret_cast<LPARAM>(m_log->m_scroll.GetSafeHwnd()));
    EXPECT_EQ(graph.m_nFirst, 60);
    AppendSteady(1);
    // 501 samples would allow a start at 441, but the view stays at 60 and only the maximum grows,
    // from 499 to 500.
    m_log->UpdateScrollRange(0);
    EXPECT_EQ(graph.m_nFirst, 60);
    EXPECT_EQ(Scroll().nMax, 500);

    ChooseRange(0);
    EXPECT_EQ(graph.m_nFirst, 0);
    // 501 samples have 500 steps between them.
    EXPECT_EQ(graph.m_nSpan, 500);
    EXPECT_FALSE(m_log->m_scroll.IsWindowVisible());
}

// No range is chosen here, so the window shows its starting choice, "Fit". A fixed range would
// show the bar even over too few samples.
TEST_F(TemperatureLogTest, OneSampleFitsInASpanOfOneWithoutAScrollBar)
{
    AppendSteady(1);
    Show();
    EXPECT_EQ(m_log->Graph()->m_nSpan, 1);
    EXPECT_FALSE(m_log->m_scroll.IsWindowVisible());
}

TEST_F(TemperatureLogTest, AHiddenWindowLeavesItsViewAlone)
{
    AppendSteady(100);
    ChooseRange(10);
    Show();
    ASSERT_EQ(m_log->Graph()->m_nFirst, 90);
    m_log->SendMessage(WM_COMMAND, IDOK);
    EXPECT_FALSE(m_log->IsWindowVisible()) << "Close hides the window";
    AppendSteady(20);
    // 120 samples and a range of 10 put the last start at 110; staying at 90 shows that the hidden
    // window did not follow.
    m_log->UpdateScrollRange(1);
    EXPECT_EQ(m_log->Graph()->m_nFirst, 90);
}

TEST_F(TemperatureLogTest, CaptionAndTooltipsNameTheLoggingTimes)
{
    // The chamber rises by a tenth with each sample, so a tooltip's text tells which sample it was
    // made for: sample 5 has 36.5.
    for (int i = 0; i < 20; ++i)
        m_document.AppendTemperatureSample(Sample(360 + i, 380, 250, 1, 0));
    ChooseRange(10);
    Show();
    CString caption;
    m_log->GetWindowText(caption);
    EXPECT_EQ(std::string(caption.c_str()),
              "Temperature logging start at " + FormatDateTime(m_document.timeLoggingStart, true));

    TemperatureLogWnd& graph = *m_log->Graph();
    // The view is set by hand to start at sample 0, since showing the window would have left it at
    // the end of the 20 samples.
    graph.m_nFirst = 0;
    graph.m_nSpan = 10;
    const LogPlot plot = graph.Plot();
    const int x4 = plot.X(4);
    const int x5 = plot.X(5);
    ASSERT_GT(x5 - x4, 4);
    TOOLINFO info{};
    const struct {
        const char* what;
        int x;
        INT_PTR id;
    } rows[] = {{"nearer to 5", x5 - 1, 6}, {"nearer to 4", x4 + 1, 5}, {"left of the plot", -1000, -1}};
    // The id is the index of the nearest sample plus one, and -1 means that nothing was hit. One
    // pixel left of sample 5 therefore gives 6, and one pixel right of sample 4 gives 5.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(graph.OnToolHitTest(CPoint(row.x, plot.plot.top + 10), &info), row.id);
    }
    NMTTDISPINFO disp{};
    disp.hdr.hwndFrom = graph.GetSafeHwnd();
    // Id 6 is sample 5, logged five minutes after the start.
    disp.hdr.idFrom = 6;
    disp.hdr.code = TTN_NEEDTEXT;
    graph.SendMessage(WM_NOTIFY, 6, reinterpret_cast<LPARAM>(&disp));
    ASSERT_NE(disp.lpszText, nullptr);
    EXPECT_EQ(std::string(disp.lpszText),
              FormatDateTime(m_document.timeLoggingStart + 5 * 60, true) + ", Chamber=36.5, Water=38.0, Outside=25.0");
    // Id 21 would be sample 20, while the last of the 20 samples is 19.
    EXPECT_EQ(graph.ToolText(21), "") << "beyond the samples";
}

TEST_F(TemperatureLogTest, ScreenshotWithBandsAndLegend)
{
    // Two hours: an hour before the run, a stable stretch, fluctuations, stable again.
    std::vector<CTemperatureSample> samples;
    // Samples 30 to 99 are running and 55 to 69 are not stable, which makes three bands: stable,
    // fluctuating, stable. In the fluctuating part the chamber jumps between 352 and 368 in steps
    // of 4.
    for (int i = 0; i < 120; ++i) {
        const int running = i >= 30 && i < 100;
        const int stable = !(i >= 55 && i < 70);
        samples.push_back(Sample(stable ? 370 : 352 + i % 5 * 4, 380 - (i % 9), 240 + i / 10, stable, running));
    }
    Append(samples);
    // As long as the data, so the view starts at sample 0 and the pixel checks below can use
    // sample numbers directly.
    ChooseRange(120);
    Show();
    TemperatureLogWnd& graph = *m_log->Graph();
    graph.UpdateWindow();
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(graph.GetSafeHwnd());
    ASSERT_FALSE(picture.IsNull());
    const LogPlot plot = graph.Plot();
    // One sample from each kind of background: 40 is running and stable, 60 running but not
    // stable, and 10 lies before the run, where the plot stays white.
    EXPECT_EQ(picture.Pixel(plot.X(40), plot.plot.top + 3), RGB(255, 255, 191));
    EXPECT_EQ(picture.Pixel(plot.X(60), plot.plot.top + 3), RGB(255, 216, 200));
    EXPECT_EQ(picture.Pixel(plot.X(10), plot.plot.top + 3), RGB(255, 255, 255));
    EXPECT_TRUE(panelstest::SaveScreenshot(m_log->GetSafeHwnd(), "temperature_log"));
}

} // namespace
