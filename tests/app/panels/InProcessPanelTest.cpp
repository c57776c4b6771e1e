// The in-process panel following a running document: a test thread plays the round engine, changing
// the document and calling the panel's operations from its own thread; the time-lapse and stream
// layouts, the status message, the run buttons and the Save command.
#include "CellNamePaneDlg.h"
#include "InProcessPanelDlg.h"
#include "InProcessPointListDlg.h"
#include "InProcessTimeListDlg.h"
#include "PanelHost.h"

#include "MainWindowServices.h"
#include "Settings.h"
#include "model/ExperimentDoc.h"
#include "res/InProcessResourceIds.h"

#include "MessagePump.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using panelstest::SaveScreenshot;

// Opens the in-process panel on a document and follows it through a run. Plan fills the document,
// Open creates and shows the panel, and CaptureRound adds what a captured round leaves behind; the
// panel then learns of the change through its own methods or a window message. FromEngine makes
// such calls from a second thread while the test thread serves the windows. Requests to the main
// window end in a services double that records names and arguments. Time comes from a manual clock
// that moves only when a test advances it, so elapsed times are exact.
constexpr std::int64_t kStartMs = 1767225600000LL; // the manual clock's start

// The filter number counts from 1, so Plan passes 1 for Ph and 2 for GFP, while the names in
// filterSettings count from 0.
CObCondition Condition(int channel, int ms)
{
    CObCondition c;
    c.objective = 1;
    c.filter = channel;
    c.detailedTime = ms;
    c.zStack.Add(CZStackEntry());
    return c;
}

class InProcessPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.info.filePath = "/data/experiments/HeLa run 12.cex";
        doc.filterSettings.name[0] = "Ph";
        doc.filterSettings.name[1] = "GFP";
        // The document counts in seconds and the clock in milliseconds. Both begin at the same
        // moment, so the elapsed time starts at zero.
        doc.timeTimelapseStart = kStartMs / 1000;
        doc.statusRunning = 1;
        host.services.inProcessPanel = panel.get();
        host.services.answers["GetViewerCurrentRound"] = -1;
    }
    void TearDown() override
    {
        // A test that stops before Open has made no window, so the handle is checked first.
        if (panel->GetSafeHwnd())
            panel->DestroyWindow();
        // The settings are global to the program; putting the snapshot back keeps a changed
        // AF_MODE out of the next test.
        g_settings.Replace(saved);
    }
    // A time-lapse of `points` points (Ph and GFP each) and blocks of {interval, rounds, stream}.
    void Plan(int points, std::initializer_list<CTimeLapseSetting> blocks, int conditions = 2)
    {
        auto lists = doc.Lists();
        for (int i = 0; i < points; ++i) {
            CPointInfo p;
            for (int k = 0; k < conditions; ++k)
                p.conditions.Add(Condition(k + 1, 10 * (k + 1)));
            lists->points.Add(p);
        }
        for (const CTimeLapseSetting& b : blocks)
            lists->timeLapseSettings.Add(b);
        doc.timeTimelapseFinish = doc.timeTimelapseStart;
        // The sum runs over all the blocks in the document, also those of an earlier Plan call.
        // Ten rounds 60 seconds apart last nine intervals, so the run is 540 seconds long.
        for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i)
            doc.timeTimelapseFinish += lists->timeLapseSettings[i].GetDuration(i == 0);
    }
    void Open()
    {
        panel->m_pMainDlg = &host.services;
        panel->m_pDocument = &doc;
        ASSERT_TRUE(panel->Create(IDD_IN_PROCESS_PANEL, &host.main));
        // The size is fixed because tests compare the positions of controls in pixels.
        panel->SetWindowPos(nullptr, 0, 0, 385, 642, SWP_NOZORDER);
        panel->ShowWindow(SW_SHOW);
        panel->OnShowPanel();
        ui::test::Flush();
    }
    // One round as the engine records it: the block running, a round entry per point, the counter.
    void CaptureRound(int round)
    {
        {
            // The handle from Lists lives only in this inner block, so it is gone before the
            // counter is written and before the caller turns to the panel.
            auto lists = doc.Lists();
            lists->timeLapseSettings[0].roundState = 1;
            CRoundInfo captured;
            for (int i = 0; i < lists->points.GetSize(); ++i) {
                CRoundPoint entry;
                CRoundImage image;
                // Takes the first condition of the point, so Plan must have given each point at
                // least one, and the document at least one block for the line above that marks it
                // running.
                image.condition = lists->points[i].conditions[0];
                entry.images.Add(image);
                captured.points.Add(entry);
            }
            lists->rounds.Add(captured);
        }
        // The number is stored as given, not counted up, so callers pass 1, 2, 3 in step with the
        // rounds added.
        doc.currentRound = round;
    }
    std::string Text(int id)
    {
        CString text;
        panel->GetDlgItemText(id, text);
        return static_cast<const char*>(text);
    }
    bool Shown(int id) { return panel->GetDlgItem(id)->IsWindowVisible() != FALSE; }
    CRect Place(int id)
    {
        CRect r;
        // GetWindowRect answers in screen coordinates; the next call turns them into the panel's
        // own, so the result does not depend on where the window stands.
        panel->GetDlgItem(id)->GetWindowRect(&r);
        panel->ScreenToClient(&r);
        return r;
    }
    // Runs `engine` on a thread of its own, as the round engine calls the panel, while this thread
    // serves the panel's windows.
    void FromEngine(const std::function<void()>& engine)
    {
        std::atomic<bool> done{false};
        // The panel's windows belong to the test thread. A message sent to them from the worker
        // waits until this thread handles it, so simply joining here could block both threads for
        // good.
        std::thread worker([&] {
            engine();
            done = true;
        });
        // The test's clock stands still, so the pump's timed wait would never end: it yields instead.
        const bool finished = tevok::test::PumpUntil([&] { return done.load(); }, std::chrono::seconds(10),
                                                     [] { std::this_thread::yield(); });
        // The join comes before the ASSERT, which may return from here: destroying a thread that
        // is still joinable ends the program. It also keeps the captured locals alive until the
        // worker is done.
        worker.join();
        ASSERT_TRUE(finished);
        // Lets this thread deal with what the engine's calls left in the queue before the test
        // looks at the controls.
        ui::test::Flush();
    }
    // The cast relies on the panel having a CColorStatic attached to this control, which is the
    // object GetDlgItem then returns.
    COLORREF StatusColor() { return static_cast<CColorStatic*>(panel->GetDlgItem(IDC_PROC_STATUS))->GetBkColor(); }

    AppSettings saved = *g_settings.Snapshot();
    // Members are built in the order written, so the manual clock is in force before the document
    // and the panel exist, and it outlives them.
    win::ScopedClock clock{std::make_shared<win::ManualClock>(kStartMs)};
    panelstest::PanelHost host;
    CExperimentDoc doc;
    // Declared last and so destroyed first, while the services and the document it points to still
    // exist.
    std::unique_ptr<InProcessPanelDlg> panel = std::make_unique<InProcessPanelDlg>();
};

// The interval is in seconds. The stream time defaults to 0, which gives a plain time-lapse; the
// stream test passes 5 and gets the stream layout.
CTimeLapseSetting Block(int interval, int rounds, int stream = 0)
{
    CTimeLapseSetting b;
    b.interval = interval;
    b.rounds = rounds;
    b.streamTime = stream;
    return b;
}

} // namespace

TEST_F(InProcessPanel, FollowsTheRoundsAnEngineThreadRecords)
{
    Plan(2, {Block(60, 10)});
    Open();
    // The panel shows the file name without its folder and extension.
    EXPECT_EQ(Text(IDC_PROC_FILE), "HeLa run 12");
    EXPECT_EQ(Text(IDC_PROC_ROUNDS_LABEL), "Number of rounds");
    EXPECT_EQ(Text(IDC_PROC_ROUNDS), "0 / 10");
    EXPECT_FALSE(Shown(IDC_PROC_SAVE)) << "nothing captured yet";
    EXPECT_FALSE(Shown(IDC_PROC_PRINT));

    FromEngine([&] {
        panel->EnableRunControls(1);
        for (int round = 1; round <= 3; ++round) {
            panel->SetStatusMessage(kStatusCapturing, "Now capturing...");
            CaptureRound(round);
            panel->ShowSaturationMark();
            panel->SetStatusMessage(kStatusNormal, "Capture finished.");
            // CaptureRound changes only the document; this call makes the panel take up the new
            // count, so it follows each round.
            panel->UpdateRounds();
        }
        // Moves the clock 125 seconds past the start, which the next call shows as 0h 02m 05s
        // against the planned 0h 09m 00s. The cast is needed because Advance belongs to the manual
        // clock.
        std::static_pointer_cast<win::ManualClock>(win::CurrentClock())->Advance(125'000);
        panel->UpdateElapsedText();
        panel->SetStatusMessage(kStatusNormal, "0h 01m 00s to the next round");
    });

    EXPECT_EQ(Text(IDC_PROC_ROUNDS), "3 / 10");
    // The bar's position is the number of rounds itself, not a percentage.
    EXPECT_EQ(panel->GetDlgItem(IDC_PROC_PROGRESS)->SendMessage(PBM_GETPOS), 3);
    EXPECT_EQ(Text(IDC_PROC_PASSAGE), "0h 02m 05s / 0h 09m 00s");
    EXPECT_EQ(Text(IDC_PROC_STATUS), "0h 01m 00s to the next round");
    EXPECT_TRUE(Shown(IDC_PROC_SAVE));
    EXPECT_TRUE(Shown(IDC_PROC_PRINT));
    EXPECT_TRUE(Shown(IDC_PROC_PAUSE));
    EXPECT_TRUE(Shown(IDC_PROC_STOP));
    EXPECT_EQ(panel->SchedulePane()->GetList().GetItemCount(), 1);
    EXPECT_EQ(panel->SchedulePane()->GetList().GetCellInfo(0, 0).imageIndex, 3) << "the block shows as current";
    EXPECT_EQ(panel->PointPane()->GetList().GetItemCount(), 2);
    EXPECT_TRUE(SaveScreenshot(panel->m_hWnd, "in_process_time_lapse"));
}

TEST_F(InProcessPanel, AStreamRunMovesTheMessageForItsSecondLine)
{
    Plan(1, {Block(20, 3, 5)}, 1);
    Open();
    ASSERT_TRUE(panel->IsStreamLayout());
    EXPECT_EQ(Text(IDC_PROC_ROUNDS_LABEL), "Number of stream blocks");
    EXPECT_FALSE(Shown(IDC_PROC_STATUS2));

    FromEngine([&] {
        panel->SetStatusMessage(kStatusCapturing, "Now capturing...");
        panel->SetStatusText("Stream 2 / 5 sec");
    });
    // The message stands at 387 while there is a second line and at 396 otherwise, so it moves up
    // 9 pixels to make room. The end of the capture hides the second line and moves the message
    // back.
    EXPECT_EQ(Place(IDC_PROC_STATUS).top, 387);
    EXPECT_TRUE(Shown(IDC_PROC_STATUS2));
    EXPECT_EQ(Text(IDC_PROC_STATUS2), "Stream 2 / 5 sec");
    EXPECT_TRUE(SaveScreenshot(panel->m_hWnd, "in_process_stream"));

    FromEngine([&] { panel->SetStatusMessage(kStatusNormal, "Capture finished."); });
    EXPECT_EQ(Place(IDC_PROC_STATUS).top, 396);
    EXPECT_FALSE(Shown(IDC_PROC_STATUS2));
}

TEST_F(InProcessPanel, TheStatusColourFollowsTheKindAndARepeatChangesOnlyTheText)
{
    Plan(1, {Block(60, 10)});
    Open();
    const struct {
        int kind;
        const char* text;
        COLORREF colour;
    } steps[] = {
        {kStatusCapturing, "Now capturing...", RGB(255, 194, 14)},
        {kStatusCapturing, "Now capturing... 2", RGB(255, 194, 14)},
        {kStatusAborted, "Time-lapse is aborted.", RGB(255, 96, 0)},
        {kStatusNormal, "Time-lapse is finished.", RGB(255, 255, 191)},
    };
    // The steps share one panel and their order matters: the second repeats the kind of the first
    // with another text, so the text must change while the colour stays.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        panel->SetStatusMessage(step.kind, step.text);
        EXPECT_EQ(Text(IDC_PROC_STATUS), step.text);
        EXPECT_EQ(StatusColor(), step.colour);
        EXPECT_EQ(Place(IDC_PROC_STATUS).top, 396) << "a time-lapse run keeps the message in place";
    }
}

TEST_F(InProcessPanel, RunButtonsShowOnlyWhileTheRunRunsAndEnabled)
{
    Plan(1, {Block(60, 10)});
    Open();
    const struct {
        int enable;
        int running;
        bool shown;
    } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enable << c.running);
        // The running flag is set before EnableRunControls, which weighs it together with its
        // argument; the buttons show only if both are 1.
        doc.statusRunning = c.running;
        panel->EnableRunControls(c.enable);
        EXPECT_EQ(Shown(IDC_PROC_PAUSE), c.shown);
        EXPECT_EQ(Shown(IDC_PROC_STOP), c.shown);
        EXPECT_EQ(panel->GetDlgItem(IDC_PROC_STOP)->IsWindowEnabled() != FALSE, c.shown);
    }
    doc.statusPause = 1;
    // The pause state belongs to the document. This call carries it to the button's check mark, in
    // both directions.
    panel->SyncPauseButton();
    EXPECT_EQ(panel->GetDlgItem(IDC_PROC_PAUSE)->SendMessage(BM_GETCHECK), BST_CHECKED);
    doc.statusPause = 0;
    panel->SyncPauseButton();
    EXPECT_EQ(panel->GetDlgItem(IDC_PROC_PAUSE)->SendMessage(BM_GETCHECK), BST_UNCHECKED);
}

TEST_F(InProcessPanel, ButtonsAskTheMainWindow)
{
    Plan(1, {Block(60, 10)});
    Open();
    const struct {
        int id;
        UINT code;
        PanelServicesDouble::Call call;
    } cases[] = {
        {IDC_PROC_PAUSE, BN_CLICKED, {"RequestPauseTimeLapse", {}}},
        {IDC_PROC_STOP, BN_CLICKED, {"RequestAbortTimeLapse", {}}},
        {IDC_PROC_TEMPERATURE_LOG, BN_CLICKED, {"ShowTemperatureLog", {-1}}},
        {IDC_PROC_SATURATION_ICON, STN_CLICKED, {"ShowSaturationAlert", {5}}},
        {IDC_PROC_PRINT, BN_CLICKED, {"PrintImages", {-1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.name);
        // Drops the calls recorded while the panel opened and by the row before, because the whole
        // list is compared with a single call below.
        host.services.Clear();
        // The command goes straight to the panel, so even Print, which is hidden while no round is
        // captured, can be tried.
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, c.code),
                           reinterpret_cast<LPARAM>(panel->GetDlgItem(c.id)->m_hWnd));
        EXPECT_EQ(host.services.Calls(), std::vector<PanelServicesDouble::Call>{c.call});
    }
}

TEST_F(InProcessPanel, TheAutofocusWarningShowsOnlyOnTheFourCompartmentDishWithAutofocusOff)
{
    Plan(1, {Block(60, 10)});
    Open();
    const struct {
        int dish;
        int afMode;
        bool shown;
    } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dish << c.afMode);
        doc.dishType = c.dish;
        g_settings.Change([&](AppSettings& s) { s.AF_MODE = c.afMode; });
        // The warning depends on the document and on the settings; showing the panel again makes
        // it look at both after they have changed.
        panel->OnShowPanel();
        EXPECT_EQ(Shown(IDC_PROC_AF_OFF), c.shown);
    }
}

// With no captured round Save does nothing. Otherwise it stops the viewer's calculation and
// playback, asks about the clippings, and opens the save dialog only after OK.
TEST_F(InProcessPanel, SaveAsksOnceForClippingsAndStopsTheViewerFirst)
{
    Plan(3, {Block(60, 10)});
    Open();
    ui::ScopedTestAnswerer answers;
    panel->OnSave();
    EXPECT_TRUE(host.services.Calls().empty()) << "no captured round: nothing happens";

    CaptureRound(1);
    {
        auto lists = doc.Lists();
        // Two of the three points have a clipping, each in a different slot, yet the question must
        // come once and not per point.
        lists->points[0].clip[1] = 1;
        lists->points[2].clip[0] = 1;
    }
    answers->ScriptButton(IDCANCEL);
    panel->OnSave();
    EXPECT_EQ(answers->MessageTexts(), std::vector<std::string>{"Save images of the clipping area."});
    // Cancelling still leaves the viewer stopped; just the save dialog is missing from the calls.
    EXPECT_EQ(host.services.CallNames(), (std::vector<std::string>{"ViewerAbortCalculation", "ViewerTogglePlayback"}));

    host.services.Clear();
    answers->ScriptButton(IDOK);
    panel->OnSave();
    EXPECT_EQ(host.services.CallNames(),
              (std::vector<std::string>{"ViewerAbortCalculation", "ViewerTogglePlayback", "RunSaveImageDialog"}));
}

TEST_F(InProcessPanel, AViewerPositionSelectsThatViewedPointAndTabsShowTheirPage)
{
    Plan(4, {Block(60, 10)});
    {
        auto lists = doc.Lists();
        lists->points[1].selected = 1;
        lists->points[3].selected = 1;
    }
    Open();
    CCellListCtrl& list = panel->PointPane()->GetList();
    // The position counts from 1 and only over the viewed points. Rows 1 and 3 are viewed, so
    // position 2 means row 3, and position 3 has no point behind it.
    panel->SendMessage(WM_SELECT_POINT, 0, 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
    panel->SendMessage(WM_SELECT_POINT, 0, 3);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3) << "a position past the viewed points is ignored";

    const struct {
        int id;
        CWnd* page;
    } tabs[] = {{IDC_PROC_TAB_TIME, panel->SchedulePane()},
                {IDC_PROC_TAB_CELL_NAME, static_cast<CWnd*>(panel->NamesPane())},
                {IDC_PROC_TAB_POINTS, panel->PointPane()}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.id);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(t.id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(panel->GetDlgItem(t.id)->m_hWnd));
        // All three pages are checked for each tab, so a page left visible behind the chosen one
        // fails the test.
        CWnd* pages[] = {panel->PointPane(), panel->SchedulePane(), static_cast<CWnd*>(panel->NamesPane())};
        for (CWnd* page : pages)
            EXPECT_EQ(page->IsWindowVisible() != FALSE, page == t.page);
        EXPECT_EQ(panel->GetDlgItem(t.id)->SendMessage(BM_GETCHECK), BST_CHECKED);
    }
}

TEST_F(InProcessPanel, MainWindowMessagesRefreshTheirPart)
{
    Plan(1, {Block(60, 10)});
    Open();
    EXPECT_FALSE(Shown(IDC_PROC_SATURATION_ICON));
    // The flag alone changes nothing on the screen; the message after it makes the panel read the
    // document again.
    doc.statusSaturation = 1;
    panel->SendMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
    EXPECT_TRUE(Shown(IDC_PROC_SATURATION_ICON));
    EXPECT_TRUE(Shown(IDC_PROC_SATURATION_LABEL));

    // Plan appends, so the document now holds two points and two blocks with 10 + 5 = 15 rounds.
    // The point list is refreshed by the first message below, and the round count and schedule are
    // checked after the second.
    Plan(1, {Block(60, 5)});
    panel->SendMessage(WM_POINTS_CHANGED, 0, 0);
    EXPECT_EQ(panel->PointPane()->GetList().GetItemCount(), 2);
    panel->SendMessage(WM_PANEL_UPDATE, 0, 0);
    EXPECT_EQ(Text(IDC_PROC_ROUNDS), "0 / 15");
    EXPECT_EQ(panel->SchedulePane()->GetList().GetItemCount(), 2);
}
