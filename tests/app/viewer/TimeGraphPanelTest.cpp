// The time-course panel as a window over a document: zoom lists, clicks and hovering on the graph,
// paging of a zoomed time axis, and renderings on a worker thread.
#include "AcquisitionServices.h"
#include "ExperimentDoc.h"
#include "Settings.h"
#include "TimeGraphDlg.h"
#include "imaging/CxImage.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// The tests show a real panel over a filled document inside a host window and drive it through
// window messages, as a user would. The fixture creates the host, `Open` fills the document,
// creates the panel and has it draw, and the helpers read the outcome back from the panel's child
// controls. A click on the graph reaches the host as a message, which is stored and not answered
// with a move. The expected zoom steps rest on limits of 4 in the shared settings, so these are
// put back after each test.
class Host : public CWnd {
public:
    std::vector<WPARAM> gotos;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Returning 0 here ends the message. No change of round goes back to the panel, so a test
        // sees clicks as bare requests, in the order they came.
        if (message == WM_TEVOK_GOTO_TIME) {
            gotos.push_back(wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Rounds every `interval` seconds from 1000 with a ratio series over them; one setting block.
void FillDocument(CExperimentDoc& doc, int rounds, int interval, int mode)
{
    auto lists = doc.Lists();
    CTimeLapseSetting block;
    block.interval = interval;
    block.rounds = rounds;
    lists->timeLapseSettings.Add(block);
    for (int j = 0; j < rounds; ++j) {
        CRoundInfo round;
        round.roundStartTime = 1000 + j * interval;
        lists->rounds.Add(round);
        CRatioValue v;
        // The formulas let the values tell their round: round 2 has 120 and 890. FL2 would reach 0
        // at round 180, so fewer rounds than that keep the 16-bit means positive and the ratio
        // above 0.
        v.fl1Mean = static_cast<std::uint16_t>(100 + 10 * j);
        v.fl2Mean = static_cast<std::uint16_t>(900 - 5 * j);
        v.ratio = v.fl2Mean ? static_cast<double>(v.fl1Mean) / v.fl2Mean : 0.0;
        lists->ratioValues.Add(v);
    }
    doc.ratioRequest.channels = mode;
    // Name 1 goes with the FL1 means and name 2 with the FL2 means, so round 2 reads GFP=120 and
    // RFP=890.
    doc.filterSettings.name[1] = "GFP";
    doc.filterSettings.name[2] = "RFP";
    doc.filterSettings.color[1] = 2;
    doc.filterSettings.color[2] = 3;
}

class TimeGraphPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // The host has to be visible itself. IsWindowVisible, which the tests ask of the panel and
        // its scroll bars, is false for a child of a hidden parent.
        ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 720, 220, nullptr, 0));
    }
    void TearDown() override
    {
        // A failed assertion in SetUp or `Open` can leave no panel or a panel without a window, so
        // both are checked. The panel's window goes before its object, and both go before the
        // host, which is the parent.
        if (m_panel && m_panel->m_hWnd)
            m_panel->DestroyWindow();
        m_panel.reset();
        m_host.DestroyWindow();
        // These settings are global and outlive the fixture, so limits changed by one test would
        // otherwise reach the next one in the same process.
        g_settings.Change([](AppSettings& s) {
            s.TIME_MAX = 4;
            s.INTENSITY_MAX = 4;
        });
    }
    void Open(int rounds, int interval, int mode)
    {
        FillDocument(m_doc, rounds, interval, mode);
        m_panel = std::make_unique<CTimeGraphDlg>(&m_host);
        // The panel only borrows the document. It gets the pointer before its window is created
        // and before OnShowPanel loads the series.
        m_panel->m_pDocument = &m_doc;
        ASSERT_TRUE(m_panel->Create(&m_host));
        m_panel->ShowWindow(SW_SHOW);
        m_panel->OnShowPanel();
        ui::test::Grab(Graph()); // the graph has drawn once, so its plot is known
    }
    HWND Graph() const { return m_panel->GetDlgItem(IDC_GRAPH_VIEW)->m_hWnd; }
    CComboBox* List(int id) const { return static_cast<CComboBox*>(m_panel->GetDlgItem(id)); }
    std::string Readout() const
    {
        CString text;
        m_panel->GetDlgItem(IDC_GRAPH_READOUT)->GetWindowText(text);
        return text;
    }
    GraphScroll Scroll(int id) const
    {
        // Win32 needs the structure's size filled in, and SIF_ALL asks for range, page and
        // position at once. The range is inclusive, so the last position a page can reach is nMax
        // - nPage + 1, for example 98 - 7 + 1 = 92.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        static_cast<CScrollBar*>(m_panel->GetDlgItem(id))->GetScrollInfo(&info);
        return {info.nMin, info.nMax, static_cast<int>(info.nPage), info.nPos};
    }
    bool Shown(int id) const { return m_panel->GetDlgItem(id)->IsWindowVisible() != FALSE; }
    // The x in the graph window of a time after round 0, at "Fit" over `span` seconds.
    static int XOf(double seconds, double span) { return 50 + static_cast<int>(seconds * 582 / span + 0.99); }

    // The panel holds pointers to the host and the document, so both are declared before it and
    // destroyed after it.
    Host m_host;
    CExperimentDoc m_doc;
    std::unique_ptr<CTimeGraphDlg> m_panel;
};

TEST_F(TimeGraphPanel, ZoomListsHoldFitAndABoundedNumberOfSteps)
{
    // The entry counts include "Fit": a setting of 4 gives Fit and 1x to 4x, so five. Zero and
    // negative settings leave Fit alone, and 100000 is cut to the limit.
    const struct {
        int timeMax, intensityMax;
        int timeEntries, intensityEntries;
    } cases[] = {{4, 4, 5, 5}, {0, -2, 1, 1}, {100000, 7, kGraphZoomLimit + 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeMax << ", " << c.intensityMax);
        // The limits are set before the panel is created, and each case takes a new panel so that
        // its lists are filled from them.
        g_settings.Change([&](AppSettings& s) {
            s.TIME_MAX = c.timeMax;
            s.INTENSITY_MAX = c.intensityMax;
        });
        CTimeGraphDlg panel(&m_host);
        ASSERT_TRUE(panel.Create(&m_host));
        CComboBox* time = static_cast<CComboBox*>(panel.GetDlgItem(IDC_GRAPH_TIME_RANGE));
        CComboBox* intensity = static_cast<CComboBox*>(panel.GetDlgItem(IDC_GRAPH_INTENSITY_RANGE));
        ASSERT_EQ(time->GetCount(), c.timeEntries);
        ASSERT_EQ(intensity->GetCount(), c.intensityEntries);
        EXPECT_EQ(time->GetCurSel(), 0);
        CString text;
        time->GetLBText(0, text);
        EXPECT_EQ(text, "Fit");
        time->GetLBText(c.timeEntries - 1, text);
        // With a single entry the last one is also the first, so "Fit" is expected there.
        EXPECT_EQ(text, c.timeEntries > 1 ? std::to_string(c.timeEntries - 1) + "x" : "Fit");
        // The item data carries the zoom as a number, equal to the entry's index, with 0 for Fit.
        EXPECT_EQ(time->GetItemData(c.timeEntries - 1), static_cast<DWORD_PTR>(c.timeEntries - 1));
        panel.DestroyWindow();
    }
}

TEST_F(TimeGraphPanel, ClickGoesToTheNearestRoundHoverShowsItsValues)
{
    Open(5, 10, 6); // rounds at 0, 10, 20, 30, 40 seconds
    // 14 s gives column 254, nearest to round 1 at 10 s. 15 s is half-way between two rounds: XOf
    // rounds up to column 269, which is 15.05 s and so round 2. Cutting down to 268 would mean
    // 14.98 s and round 1.
    ui::test::Click(Graph(), {XOf(14, 40), 70});
    ui::test::Click(Graph(), {XOf(15, 40), 70});
    ui::test::Click(Graph(), {631, 70}); // the plot's last column
    ui::test::Click(Graph(), {20, 70}); // left of the plot
    ui::test::Click(Graph(), {300, 150}); // below it
    ui::test::Flush();
    // Five clicks give three messages, as the two outside the plot send none. Column 631 lies 581
    // of 582 pixels into the plot, about 39.9 s, which is nearest to round 4.
    EXPECT_EQ(m_host.gotos, (std::vector<WPARAM>{1, 2, 4}));

    // 21 s is nearest to round 2 at 20 s, whose ratio is 120 / 890 = 0.1348.
    ui::test::MoveMouse(Graph(), {XOf(21, 40), 70});
    ui::test::Flush();
    EXPECT_EQ(Readout(), " GFP=120, RFP=890, Ratio=0.1348");
    const ui::test::Picture readout = ui::test::Grab(m_panel->GetDlgItem(IDC_GRAPH_READOUT)->m_hWnd);
    EXPECT_EQ(readout.Pixel(readout.Width() - 2, readout.Height() / 2), 0xE1D4C2u);
    ui::test::MouseLeave(Graph());
    ui::test::Flush();
    EXPECT_EQ(Readout(), "");

    // A null pointer stands for a value not given, which a plain 0 could not express. A single
    // value gets no comma, and three nulls clear the text.
    const int fl2 = 44;
    m_panel->ShowPixelValues(nullptr, &fl2, nullptr);
    EXPECT_EQ(Readout(), " RFP=44");
    m_panel->ShowPixelValues(nullptr, nullptr, nullptr);
    EXPECT_EQ(Readout(), "");
}

TEST_F(TimeGraphPanel, AZoomedTimeAxisPagesToTheSelectedRound)
{
    Open(100, 10, 6); // 990 seconds; zoom 4x gives 10 seconds a division
    EXPECT_FALSE(Shown(IDC_GRAPH_TIME_SCROLL));
    // With four zoom steps and a 10-second interval, a division at 4x is 10 * 4 / 4 = 10 s. The
    // 990 s then take 99 divisions, numbered 0 to 98, with 7 on a page.
    ui::test::ChooseComboItem(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, 4);
    EXPECT_TRUE(Shown(IDC_GRAPH_TIME_SCROLL));
    EXPECT_EQ(Scroll(IDC_GRAPH_TIME_SCROLL), (GraphScroll{0, 98, 7, 0}));
    const struct {
        int round, position;
    } steps[] = {{5, 0}, {20, 14}, {27, 21}, {28, 28}, {3, 0}};
    // The cases build on each other, as each starts from the position the one before it left.
    // Round 20 is on the page from 14 to 20, round 27 is the last on the page from 21, and round
    // 28 opens the next page.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.round);
        m_panel->SelectRound(s.round);
        EXPECT_EQ(Scroll(IDC_GRAPH_TIME_SCROLL).nPos, s.position);
        EXPECT_EQ(m_panel->CurrentRound(), s.round);
    }
    m_panel->SelectRound(100); // no such round
    EXPECT_EQ(m_panel->CurrentRound(), 3);
    ui::test::ChooseComboItem(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, 0);
    EXPECT_FALSE(Shown(IDC_GRAPH_TIME_SCROLL));
}

TEST_F(TimeGraphPanel, ScrollBarSteps)
{
    Open(100, 10, 6);
    ui::test::ChooseComboItem(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, 4); // {0, 98, 7}: positions 0..92
    ui::test::ChooseComboItem(List(IDC_GRAPH_INTENSITY_RANGE)->m_hWnd, 2);
    const GraphScroll value = Scroll(IDC_GRAPH_VALUE_SCROLL);
    // Worked out from the live bar, because the value range follows the data and not a fixed
    // number of divisions.
    const int valueLast = value.nMax - value.nPage + 1;
    // SendMessage returns after the panel has handled the step, so the bar can be read at once.
    // The high word of wParam carries a position, which of the codes used here only SB_THUMBTRACK
    // reads.
    const auto scroll = [&](UINT message, int bar, UINT code, UINT pos = 0) {
        m_panel->SendMessage(message, MAKEWPARAM(code, pos),
                             reinterpret_cast<LPARAM>(m_panel->GetDlgItem(bar)->m_hWnd));
        return Scroll(bar).nPos;
    };
    const struct {
        const char* what;
        UINT message;
        int bar;
        UINT code;
        UINT pos;
        int position;
    } steps[] = {
        {"line right", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_LINEDOWN, 0, 1},
        {"page right", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_PAGEDOWN, 0, 8},
        {"track", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_THUMBTRACK, 50, 50},
        {"right end", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_BOTTOM, 0, 92},
        {"page right at the end", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_PAGEDOWN, 0, 92},
        {"left end", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_TOP, 0, 0},
        {"line left at the start", WM_HSCROLL, IDC_GRAPH_TIME_SCROLL, SB_LINEUP, 0, 0},
        {"value top: the maximum", WM_VSCROLL, IDC_GRAPH_VALUE_SCROLL, SB_TOP, 0, valueLast},
        {"value bottom: the minimum", WM_VSCROLL, IDC_GRAPH_VALUE_SCROLL, SB_BOTTOM, 0, value.nMin},
    };
    // The order matters: 1 and a page of 7 give 8, and the steps beyond either end start from
    // where the end step put the bar. On the value bar SB_TOP leads to the highest position and
    // SB_BOTTOM to the lowest, the reverse of the time bar.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(scroll(s.message, s.bar, s.code, s.pos), s.position);
    }
}

TEST_F(TimeGraphPanel, EnterAndEscapeLeaveThePanelOpen)
{
    Open(3, 10, 2);
    ui::test::ChooseComboItem(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, 1);
    List(IDC_GRAPH_TIME_RANGE)->SetFocus();
    // By default a dialog takes Escape as Cancel and Enter as OK, and either would close the
    // panel. The focus is on a child control, where such keys arrive in use.
    ui::test::KeyPress(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, VK_ESCAPE);
    ui::test::KeyPress(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, VK_RETURN);
    ui::test::Flush();
    // This check is fatal and comes first, because visibility has no meaning for a window that is
    // gone.
    ASSERT_TRUE(::IsWindow(m_panel->m_hWnd));
    EXPECT_TRUE(m_panel->IsWindowVisible());
}

TEST_F(TimeGraphPanel, FollowsADocumentThatAWorkerGrows)
{
    Open(2, 10, 6);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int j = 2; j < 3000; ++j) {
            // `lists` lives for one iteration, so the worker holds its access for one round at a
            // time and not for the whole run.
            auto lists = m_doc.Lists();
            CRoundInfo round;
            round.roundStartTime = 1000 + 10 * j;
            lists->rounds.Add(round);
            CRatioValue v;
            v.fl1Mean = static_cast<std::uint16_t>(j % 4000);
            lists->ratioValues.Add(v);
        }
        done = true;
    });
    // The panel reloads, follows rounds and renders while the lists grow and move under it.
    CxImage image;
    int passes = 0;
    // The second condition gives at least one pass even if the worker is done before the loop
    // starts. `passes` can name a round that is not loaded yet; the panel then keeps its current
    // round.
    while (!done || passes == 0) {
        m_panel->OnShowPanel();
        m_panel->SelectRound(passes);
        m_panel->RenderToImage(&image, 200, 60);
        ui::test::Grab(Graph());
        ++passes;
    }
    worker.join();
    // The reload waits for the join so that it sees the full lists: 2 rounds from `Open` and 2998
    // from the worker make 3000.
    m_panel->OnShowPanel();
    EXPECT_EQ(m_panel->CopySeries().RoundCount(), 3000);
}

TEST_F(TimeGraphPanel, AZoomWithoutAnIntervalKeepsFit)
{
    Open(8, 0, 2); // every round at one time, no interval
    const ui::test::Picture fit = ui::test::Grab(Graph());
    // A zoomed division is a multiple of the interval, so an interval of 0 would make it 0 s wide.
    // The panel has to stay with the fit scale.
    ui::test::ChooseComboItem(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, 2);
    EXPECT_FALSE(Shown(IDC_GRAPH_TIME_SCROLL));
    const ui::test::Picture zoomed = ui::test::Grab(Graph());
    ASSERT_EQ(zoomed.Width(), fit.Width());
    // Every third column and row is compared, which is enough to notice a shifted or rescaled
    // curve.
    for (int x = 0; x < fit.Width(); x += 3)
        for (int y = 0; y < fit.Height(); y += 3)
            ASSERT_EQ(zoomed.Pixel(x, y), fit.Pixel(x, y)) << x << ", " << y;
}

TEST_F(TimeGraphPanel, RenderingOnAWorkerGivesTheFitPictureAndLeavesTheZoomAlone)
{
    Open(60, 10, 6);
    CxImage fit;
    // Rendered before a zoom is chosen, as the picture the later one has to match.
    m_panel->RenderToImage(&fit, 672, 156);
    ASSERT_TRUE(fit.IsValid());
    // The panel as it shows, to look at.
    std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
    EXPECT_TRUE(ui::test::Grab(m_panel->m_hWnd).SavePng(VIEWER_SCREENSHOT_DIR "/time-course-panel.png"));

    ui::test::ChooseComboItem(List(IDC_GRAPH_TIME_RANGE)->m_hWnd, 3);
    ui::test::ChooseComboItem(List(IDC_GRAPH_INTENSITY_RANGE)->m_hWnd, 2);
    // At 3x a division is 10 * 4 / 3 = 13.3 s, so round 40 at 400 s lies near division 30 and the
    // time bar pages to 28.
    m_panel->SelectRound(40);
    m_panel->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0),
                         reinterpret_cast<LPARAM>(m_panel->GetDlgItem(IDC_GRAPH_VALUE_SCROLL)->m_hWnd));
    ui::test::MoveMouse(Graph(), {300, 70});
    ui::test::Flush();
    const GraphScroll time = Scroll(IDC_GRAPH_TIME_SCROLL);
    const GraphScroll value = Scroll(IDC_GRAPH_VALUE_SCROLL);
    // With a bar at 0, the checks at the end could not tell an untouched position from one that
    // was reset.
    ASSERT_GT(time.nPos, 0);
    ASSERT_GT(value.nPos, 0);

    CxImage rendered;
    // The join blocks the thread that owns the windows, and it handles no messages meanwhile. A
    // rendering that waited for that thread would hang the test.
    std::thread worker([&] { m_panel->RenderToImage(&rendered, 672, 156); });
    worker.join();

    ASSERT_TRUE(rendered.IsValid());
    ASSERT_EQ(rendered.GetWidth(), fit.GetWidth());
    ASSERT_EQ(rendered.GetHeight(), fit.GetHeight());
    bool decorated = false;
    for (long y = 0; y < 156; ++y)
        for (long x = 0; x < 672; ++x) {
            const RGBQUAD a = fit.GetPixelColor(x, y);
            const RGBQUAD b = rendered.GetPixelColor(x, y);
            ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << x << ", " << y;
            // RGB puts blue in the high byte, so 0xA65400 is red 0x00, green 0x54 and blue 0xA6.
            // The colour is looked for separately because a line drawn in both pictures would pass
            // the comparison.
            decorated = decorated || RGB(b.rgbRed, b.rgbGreen, b.rgbBlue) == 0xA65400;
        }
    EXPECT_FALSE(decorated) << "neither the hover line nor the current round";
    EXPECT_EQ(List(IDC_GRAPH_TIME_RANGE)->GetCurSel(), 3);
    EXPECT_EQ(List(IDC_GRAPH_INTENSITY_RANGE)->GetCurSel(), 2);
    EXPECT_EQ(Scroll(IDC_GRAPH_TIME_SCROLL), time);
    EXPECT_EQ(Scroll(IDC_GRAPH_VALUE_SCROLL), value);
}

} // namespace
