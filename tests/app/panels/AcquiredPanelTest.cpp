// The acquired-images panel over an experiment read from a file: what it says of the names, times,
// rounds, temperatures and saturation, which commands it offers, what they ask of the main window,
// and its schedule page, which only shows blocks.
#include "AcquiredPanelDlg.h"
#include "AcquiredPointListDlg.h"
#include "AcquiredTimeListDlg.h"
#include "CellNamePaneDlg.h"

#include "PanelHost.h"

#include "AppMessages.h"
#include "TimeLapseEntryDlg.h"
#include "model/XmlFileReader.h"

#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using panelstest::ActInModalLoop;
using panelstest::PanelHost;

namespace {

const std::string kFixture = std::string(PANELS_FIXTURE_DIR) + "/acquired.cex";

// Temperatures are whole tenths of a degree, so 365 is shown as 36.5.
CTemperatureSample Sample(int chamber, int water, int outside)
{
    CTemperatureSample s;
    s.chamberA = chamber;
    s.water = water;
    s.outside = outside;
    return s;
}

// What is held against the plan depends on the kind of run. A plain run compares captured rounds,
// 12 of 30. A stream run compares blocks, 2 of 3, and its 80 rounds are just reported in the
// brackets, although 80 is far above the planned 3.
TEST(AcquiredPanelRules, RoundsAgainstThePlan)
{
    const struct {
        bool stream;
        int streamBlocks, captured, planned;
        const char* label;
        const char* text;
    } rows[] = {
        {false, 0, 12, 30, "Number of rounds", "12 (Time-lapse is not finished.)"},
        {false, 0, 30, 30, "Number of rounds", "30"},
        {true, 2, 80, 3, "Number of stream blocks", "2 (Rounds : 80, Time-lapse is not finished.)"},
        {true, 3, 120, 3, "Number of stream blocks", "3 (Rounds : 120)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const AcquiredRoundsText t = FormatAcquiredRounds(row.stream, row.streamBlocks, row.captured, row.planned);
        EXPECT_EQ(t.label, row.label);
        EXPECT_EQ(t.text, row.text);
    }
}

TEST(AcquiredPanelRules, TemperatureRangesOverTheSamples)
{
    CTemperatureSampleArray samples;
    TemperatureRangeTexts none = FormatTemperatureRanges(samples);
    EXPECT_EQ(none.chamber, " - ");
    EXPECT_EQ(none.water, " - ");
    EXPECT_EQ(none.outside, " - ") << "no unit without values";
    samples.Add(Sample(370, 380, 250));
    samples.Add(Sample(365, 381, 231));
    samples.Add(Sample(372, 378, 259));
    const TemperatureRangeTexts t = FormatTemperatureRanges(samples);
    // Lowest and highest are found separately for each of the three places: the chamber's 36.5
    // comes from the second sample and its 37.2 from the third. The unit is appended to the
    // outside text alone.
    EXPECT_EQ(t.chamber, "36.5 - 37.2");
    EXPECT_EQ(t.water, "37.8 - 38.1");
    EXPECT_EQ(t.outside, "23.1 - 25.9 (deg C)");
}

// The schedule page with the editor it opens seen from inside its modal run.
class RecordingTimeList : public AcquiredTimeListDlg {
public:
    // Holds plain copies of the editor's values, since the editor itself is gone by the time a
    // test looks at them.
    struct Seen {
        BOOL readOnly, firstBlock, streamOn, streamAllowed, streamForced;
        int interval, rounds, blockIndex;
        unsigned streamTime;
    };
    std::vector<Seen> seen;

protected:
    INT_PTR RunEditor(TimeLapseEntryDlg& editor) override
    {
        // The closing act has to be arranged before the base call, because that call stays in the
        // modal loop until the dialog ends. The reference to the editor remains valid, as the
        // editor outlives its own run.
        ActInModalLoop([&editor] { editor.EndDialog(IDCANCEL); });
        // The values are taken before the run, so they are what the page handed to the editor and
        // not something the dialog changed later.
        seen.push_back({editor.m_readOnly, editor.m_firstBlock, editor.m_streamOn, editor.m_streamAllowed,
                        editor.m_streamForced, editor.GetInterval(), editor.m_rounds, editor.m_blockIndex,
                        editor.m_streamTime});
        return AcquiredTimeListDlg::RunEditor(editor);
    }
};

// Runs the whole panel over the fixture file. Each test gets a freshly loaded document, which it
// may cut down, and then calls OnShowPanel to make the panel read it again.
class AcquiredPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<PanelHost>();
        ASSERT_EQ(CXmlFileReader::LoadExperiment(kFixture, m_document, 1), 1);
        // The main window reads the experiment's temperature log into the document when it opens it.
        for (const CTemperatureSample& s : {Sample(370, 380, 250), Sample(365, 381, 231), Sample(372, 378, 259)})
            m_document.AppendTemperatureSample(s);
        m_host->services.acquiredDocument = &m_document;
        m_panel = std::make_unique<AcquiredPanelDlg>();
        // The main window and the document are set before Create, so that handlers running during
        // creation already find them.
        m_panel->m_pMainDlg = &m_host->services;
        m_panel->m_pDocument = &m_document;
        ASSERT_TRUE(m_panel->Create(IDD_ACQUIRED_PANEL, &m_host->main));
        // A child counts as visible only when its parents are, so without showing the panel the
        // Visible checks would fail for each control.
        m_panel->ShowWindow(SW_SHOW);
        m_panel->OnShowPanel();
        ui::test::Flush();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, when the panel may be missing or have
        // no window. The panel goes before the host, which owns its parent window.
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->DestroyWindow();
        m_panel.reset();
        m_host.reset();
    }
    std::string Text(int id)
    {
        CString text;
        m_panel->GetDlgItemText(id, text);
        return text.c_str();
    }
    bool Visible(int id) { return m_panel->GetDlgItem(id)->IsWindowVisible() != FALSE; }
    // Clicks the middle of a control through the panel. GetWindowRect gives screen coordinates,
    // while the click is aimed at the panel's window, hence the conversion to client coordinates.
    void Click(int id)
    {
        CRect r;
        m_panel->GetDlgItem(id)->GetWindowRect(&r);
        m_panel->ScreenToClient(&r);
        ui::test::Click(m_panel->GetSafeHwnd(), POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
        ui::test::Flush();
    }
    // Keeps the first `count` captured rounds.
    void KeepRounds(int count)
    {
        auto lists = m_document.Lists();
        // Removes everything from index count to the end: with the 12 rounds of the fixture, a
        // count of 1 removes 11. The count must not exceed the number of rounds, or the number to
        // remove turns negative.
        lists->rounds.RemoveAt(count, lists->rounds.GetSize() - count);
    }

    std::unique_ptr<PanelHost> m_host;
    CExperimentDoc m_document;
    std::unique_ptr<AcquiredPanelDlg> m_panel;
};

// The 12 captured rounds are held against the 30 of the schedule, whose two blocks have 20 and 10,
// so the text says that the time-lapse is not finished.
TEST_F(AcquiredPanelTest, DescribesTheExperimentOfTheFile)
{
    const struct {
        int id;
        const char* text;
    } rows[] = {
        {IDC_ACQ_FILE, "acquired"},
        {IDC_ACQ_SAMPLE, "HeLa H2B-GFP mitosis"},
        {IDC_ACQ_CELL, "HeLa"},
        {IDC_ACQ_DURATION, "1h 50m 30s"},
        {IDC_ACQ_DATES, "(Jan/01 09:00 AM - Jan/01 10:50 AM)"},
        {IDC_ACQ_ROUNDS_LABEL, "Number of rounds"},
        {IDC_ACQ_ROUNDS, "12 (Time-lapse is not finished.)"},
        {IDC_ACQ_CHAMBER, "36.5 - 37.2"},
        {IDC_ACQ_WATER, "37.8 - 38.1"},
        {IDC_ACQ_OUTSIDE, "23.1 - 25.9 (deg C)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Text(row.id), row.text);
    }
    for (int id : {IDC_ACQ_SATURATION_LABEL, IDC_ACQ_SATURATION_ICON, IDC_ACQ_TEMPERATURE_LOG, IDC_ACQ_SAVE,
                   IDC_ACQ_PRINT, IDC_ACQ_BLUR}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Visible(id));
    }
    EXPECT_TRUE(panelstest::SaveScreenshot(m_panel->GetSafeHwnd(), "acquired_panel"));
}

TEST_F(AcquiredPanelTest, TheCommandsOfferedFollowTheRoundsSamplesAndSaturation)
{
    // The rows build on one another, because they change the same document. The second row removes
    // just the last round and relies on the first having taken away the samples and the
    // saturation, so their order matters.
    const struct {
        const char* what;
        std::function<void(CExperimentDoc&)> change;
        bool saveAndPrint, blur, temperatureLog, saturation;
        const char* chamber;
    } rows[] = {
        {"one round, no samples, no saturation",
         [&](CExperimentDoc& d) {
             KeepRounds(1);
             auto lists = d.Lists();
             lists->temperatureSamples.RemoveAll();
             d.statusSaturation = 0;
         },
         true, false, false, false, " - "},
        {"no round", [&](CExperimentDoc&) { KeepRounds(0); }, false, false, false, false, " - "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.change(m_document);
        // The panel does not follow changes of the document by itself here; this call makes it
        // work out texts and buttons anew.
        m_panel->OnShowPanel();
        EXPECT_EQ(Visible(IDC_ACQ_SAVE), row.saveAndPrint);
        EXPECT_EQ(Visible(IDC_ACQ_PRINT), row.saveAndPrint);
        // Visibility and enabled state are separate window properties, so both are checked for the
        // buttons.
        EXPECT_EQ(m_panel->m_save.IsWindowEnabled() != FALSE, row.saveAndPrint);
        EXPECT_EQ(Visible(IDC_ACQ_BLUR), row.blur);
        EXPECT_EQ(m_panel->m_blur.IsWindowEnabled() != FALSE, row.blur);
        EXPECT_EQ(Visible(IDC_ACQ_TEMPERATURE_LOG), row.temperatureLog);
        EXPECT_EQ(Visible(IDC_ACQ_SATURATION_ICON), row.saturation);
        EXPECT_EQ(Text(IDC_ACQ_CHAMBER), row.chamber);
        EXPECT_EQ(Text(IDC_ACQ_OUTSIDE), " - ");
    }
}

TEST_F(AcquiredPanelTest, TheCommandsAskTheMainWindowForTheAcquiredDocument)
{
    const struct {
        int id;
        const char* call;
        std::vector<long long> args;
    } rows[] = {
        {IDC_ACQ_TEMPERATURE_LOG, "ShowTemperatureLog", {3}},
        {IDC_ACQ_PRINT, "PrintImages", {3}},
        {IDC_ACQ_BLUR, "StartBlurCorrection", {}},
        {IDC_ACQ_SATURATION_ICON, "ShowSaturationAlert", {5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        // Calls recorded for the previous row are dropped, so the single call expected below
        // belongs to this click.
        m_host->services.Clear();
        Click(row.id);
        const auto calls = m_host->services.CallsOf(row.call);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, row.args);
    }
}

TEST_F(AcquiredPanelTest, TabsShowTheirPageAndTheViewerSelectsAPointRow)
{
    CWnd* pages[3] = {m_panel->PointPane(), m_panel->SchedulePane(), m_panel->NamesPane()};
    // Tab 0 comes last so that its click has to switch back from another page, instead of finding
    // it still open.
    for (int tab : {1, 2, 0}) {
        SCOPED_TRACE(tab);
        // The button ids leave a gap after the first: tab 0 is at offset 0, tab 1 at offset 2 and
        // tab 2 at offset 3.
        Click(IDC_ACQ_TAB_POINTS + (tab == 0 ? 0 : tab + 1));
        EXPECT_EQ(m_panel->CurrentTab(), tab);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pages[i]->IsWindowVisible() != FALSE, i == tab);
    }

    // Only the second point is in the viewer: the viewer's first point is row 1.
    {
        auto lists = m_document.Lists();
        lists->points[0].selected = 0;
        lists->points[1].selected = 1;
    }
    // The last argument counts from 1 and counts only the points in the viewer. With the first
    // point deselected, 1 leads to row 1, and 2 leads nowhere.
    m_panel->SendMessage(WM_SELECT_POINT, 0, 1);
    EXPECT_EQ(m_panel->PointPane()->GetSelectedPoint(), 1);
    m_panel->SendMessage(WM_SELECT_POINT, 0, 2);
    EXPECT_EQ(m_panel->PointPane()->GetSelectedPoint(), 1) << "no second viewed point: the selection stays";
}

// Tests the schedule page alone, created directly in the host's main window without the panel
// around it, so that the recording subclass can take its place.
class AcquiredTimeListTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<PanelHost>();
        ASSERT_EQ(CXmlFileReader::LoadExperiment(kFixture, m_document, 1), 1);
        m_pane.m_pMainDlg = &m_host->services;
        m_pane.m_pDocument = &m_document;
        ASSERT_TRUE(m_pane.Create(IDD_ACQUIRED_TIME_LIST, &m_host->main));
        m_pane.ShowWindow(SW_SHOW);
        m_pane.OnShowPanel();
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_host.reset();
    }
    // Asks the page for the five cells of a row with the message the list uses. SendMessage
    // returns after the page has filled in the cell, so a local variable can carry the answer.
    std::vector<std::string> Row(int item)
    {
        std::vector<std::string> texts;
        for (int column = 0; column < 5; ++column) {
            CListCellInfo cell;
            cell.item = item;
            cell.subItem = column;
            m_pane.SendMessage(WM_TEVOK_LIST_CELL, 0, reinterpret_cast<LPARAM>(&cell));
            texts.push_back(cell.text);
        }
        return texts;
    }
    // Sends the open message directly instead of moving the mouse, which also makes it possible to
    // name a row that does not exist.
    void ClickRow(int item)
    {
        CellHit hit{item, 1, 0, 0, 0, 0};
        m_pane.SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&hit));
    }

    std::unique_ptr<PanelHost> m_host;
    CExperimentDoc m_document;
    RecordingTimeList m_pane;
};

TEST_F(AcquiredTimeListTest, RowsShowTheBlocksAndAClickShowsOneReadOnly)
{
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 2);
    // The second text is the interval and the third the length of the block. The first block has
    // 20 rounds with 19 gaps of 10 minutes, 190 minutes or 3h 10m. The second adds 10 gaps of 20
    // minutes, since its first round also waits: 200 minutes or 3h 20m.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"", "0h 10m 00s", "3h 10m 00s", "20", ""}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"", "0h 20m 00s", "3h 20m 00s", "10", ""}));

    // The later row is clicked first, so seen[0] describes block 1 and seen[1] describes block 0.
    ClickRow(1);
    ClickRow(0);
    ASSERT_EQ(m_pane.seen.size(), 2u);
    const RecordingTimeList::Seen& second = m_pane.seen[0];
    EXPECT_TRUE(second.readOnly);
    EXPECT_FALSE(second.firstBlock);
    // The interval is in seconds: 20 minutes are 1200.
    EXPECT_EQ(second.interval, 1200);
    EXPECT_EQ(second.rounds, 10);
    EXPECT_EQ(second.blockIndex, 1);
    EXPECT_EQ(second.streamTime, 1u);
    EXPECT_FALSE(second.streamOn);
    EXPECT_FALSE(second.streamAllowed);
    EXPECT_TRUE(m_pane.seen[1].firstBlock);
    EXPECT_TRUE(m_pane.seen[1].readOnly);
    {
        auto lists = m_document.Lists();
        EXPECT_EQ(lists->timeLapseSettings[1].rounds, 10) << "nothing changes the schedule";
    }
    ClickRow(5);
    EXPECT_EQ(m_pane.seen.size(), 2u) << "a row beyond the blocks opens nothing";
}

TEST_F(AcquiredTimeListTest, AStreamPlanNamesItsColumnsBlocksAndStream)
{
    {
        // As read from the file, the plan does not allow a stream. Taking out the second point and
        // the first point's second condition, and giving the first block a stream time, turns it
        // into a stream plan.
        auto lists = m_document.Lists();
        lists->points.RemoveAt(1, 1);
        lists->points[0].conditions.RemoveAt(1, 1);
        lists->timeLapseSettings[0].streamTime = 30;
    }
    // The page has to be shown again for the column titles to follow the changed plan.
    m_pane.OnShowPanel();
    char header[32] = {};
    LVCOLUMN column{};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = sizeof header;
    std::vector<std::string> headers;
    for (int i : {3, 4}) {
        ASSERT_TRUE(m_pane.GetList().GetColumn(i, &column));
        // The buffer is reused for both columns; storing it as a string copies the text before the
        // next call overwrites it.
        headers.push_back(header);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Blocks", "Stream"}));
    EXPECT_EQ(Row(0)[4], "30sec");
    ClickRow(0);
    ASSERT_EQ(m_pane.seen.size(), 1u);
    EXPECT_TRUE(m_pane.seen[0].streamOn);
    EXPECT_EQ(m_pane.seen[0].streamTime, 30u);
    EXPECT_TRUE(m_pane.seen[0].streamAllowed);
    EXPECT_TRUE(m_pane.seen[0].streamForced);
}

} // namespace
