// The in-process panel's point and schedule pages over a running document: view boxes, stopping and
// resuming points, the cells, the kept scroll position, and schedule changes made while the run goes
// on, including a block that starts while its editor or the delete question is open.
#include "InProcessPanelDlg.h"
#include "InProcessPointListDlg.h"
#include "InProcessTimeListDlg.h"
#include "ListTestSupport.h"
#include "PanelHost.h"
#include "TimeLapseEntryDlg.h"

#include "AppMessages.h"
#include "MainWindowServices.h"
#include "PathUtil.h"
#include "model/ExperimentDoc.h"
#include "res/InProcessResourceIds.h"
#include "res/ListResourceIds.h"

#include "ui/DialogService.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace listtest;

namespace {

// In seconds: the fixture's clock takes this value times 1000, while the document's start and
// finish times use it as it stands.
constexpr std::int64_t kStart = 1767225600;
constexpr int kPending = 0;
constexpr int kCurrent = 1;
constexpr int kDone = 2;

// Tests compare blocks as a whole with ==, so the defaults matter: Block(60, 5) is pending and has
// no stream time, and Block(60, 5, 0, kCurrent) is the same block after StartBlock().
CTimeLapseSetting Block(int interval, int rounds, int stream = 0, int state = kPending)
{
    CTimeLapseSetting b;
    b.interval = interval;
    b.rounds = rounds;
    b.streamTime = stream;
    b.roundState = state;
    return b;
}

// The channel counts from one while filterSettings.name counts from zero. Condition(2, 2, 250)
// therefore reads name[1] and shows as "(GFP 250ms) 40x"; objective 1 shows as 20x.
CObCondition Condition(int objective, int channel, int ms)
{
    CObCondition c;
    c.objective = objective;
    c.filter = channel;
    c.detailedTime = ms;
    c.zStack.Add(CZStackEntry());
    return c;
}

// A message box service that lets a test act while the question is open, as the run goes on.
class ActingAnswerer : public ui::TestAnswerer {
public:
    // Runs before the scripted answer is returned, so the code that asked gets its answer when the
    // document has already changed. It runs for each message box while it is set, including a
    // notice that follows a question.
    std::function<void()> whileAsked;
    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override
    {
        if (whileAsked)
            whileAsked();
        return TestAnswerer::MessageBox(owner, text, caption, type);
    }
};

// A test fills the document first, then calls Open(), then drives the panes with the messages
// their lists would send. Results are read back from the document, from the calls recorded by the
// host's services and from the texts kept by the answerer.
class InProcessPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.filterSettings.name[0] = "Ph";
        doc.filterSettings.name[1] = "GFP";
        doc.timeTimelapseStart = kStart;
        doc.statusRunning = 1;
        host.services.inProcessPanel = panel.get();
        // With -1 no round is on view, so the point cells fall back to the points' own conditions.
        host.services.answers["GetViewerCurrentRound"] = -1;
        previous = ui::InstallDialogService(answers);
    }
    void TearDown() override
    {
        // The actor goes first, so no queued action is left to act on a window while the panel is
        // torn down. The former dialog service comes back last, after the panel's window is gone.
        actor.reset();
        if (panel->GetSafeHwnd())
            panel->DestroyWindow();
        ui::InstallDialogService(previous);
    }
    // Condition k gets channel k + 1 and 10 * (k + 1) ms, so the default of two yields "(Ph 10ms)
    // (GFP 20ms)". Tests of stream mode pass 1, as they need one point with one condition.
    void AddPoints(int count, int conditions = 2)
    {
        auto lists = doc.Lists();
        for (int i = 0; i < count; ++i) {
            CPointInfo p;
            for (int k = 0; k < conditions; ++k)
                p.conditions.Add(Condition(1, k + 1, 10 * (k + 1)));
            lists->points.Add(p);
        }
    }
    void AddBlocks(std::initializer_list<CTimeLapseSetting> blocks)
    {
        auto lists = doc.Lists();
        for (const CTimeLapseSetting& b : blocks)
            lists->timeLapseSettings.Add(b);
    }
    // The services and the document are set before Create(), so the panel has them from its first
    // message on. The fixed size gives the lists a known height for scrolling. The final Clear()
    // drops the calls made while opening, so MainMessages() starts with what the test itself
    // causes.
    void Open()
    {
        panel->m_pMainDlg = &host.services;
        panel->m_pDocument = &doc;
        ASSERT_TRUE(panel->Create(IDD_IN_PROCESS_PANEL, &host.main));
        panel->SetWindowPos(nullptr, 0, 0, 385, 642, SWP_NOZORDER);
        panel->ShowWindow(SW_SHOW);
        panel->OnShowPanel();
        ui::test::Flush();
        host.services.Clear();
    }
    InProcessPointListDlg& Points() { return *panel->PointPane(); }
    InProcessTimeListDlg& Schedule() { return *panel->SchedulePane(); }
    // SendMessage returns after the pane has handled the click, so the hit may live on the stack,
    // and a dialog opened by the click is closed again by then. CellHit takes the picture flag
    // before the check box flag, the reverse of the parameters here.
    void ClickPoint(int item, int subItem, bool onCheckBox, bool onImage)
    {
        CellHit hit{item, subItem, static_cast<std::uint8_t>(onImage), static_cast<std::uint8_t>(onCheckBox), 0, 0};
        Points().SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&hit));
    }
    // Column 5 with onImage set is the delete mark; the tests click column 1 without it to open
    // the block's editor.
    void ClickBlock(int item, int subItem, bool onImage)
    {
        CellHit hit{item, subItem, static_cast<std::uint8_t>(onImage), 0, 0, 0};
        Schedule().SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&hit));
    }
    std::vector<int> ViewFlags()
    {
        auto lists = doc.Lists();
        std::vector<int> flags;
        for (int i = 0; i < lists->points.GetSize(); ++i)
            flags.push_back(lists->points[i].selected);
        return flags;
    }
    // Returns copies, so a test can compare them after the handle from Lists() is gone, and a
    // later change in the document does not show in them.
    std::vector<CTimeLapseSetting> Blocks()
    {
        auto lists = doc.Lists();
        std::vector<CTimeLapseSetting> blocks;
        for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i)
            blocks.push_back(lists->timeLapseSettings[i]);
        return blocks;
    }
    // The block turns current on another thread, as the round engine turns it.
    void StartBlock(int index)
    {
        // The thread is joined before returning, so the block is already current when the open
        // dialog or question goes on. The index is not checked and must name an existing block.
        std::thread engine([this, index] {
            auto lists = doc.Lists();
            lists->timeLapseSettings[index].roundState = kCurrent;
        });
        engine.join();
    }
    // The buffer starts zeroed, so a column without a title gives "". Titles longer than 63
    // characters would be cut.
    std::string Header(CListCtrl& list, int column)
    {
        char text[64] = {};
        LVCOLUMN col{};
        col.mask = LVCF_TEXT;
        col.pszText = text;
        col.cchTextMax = sizeof text;
        list.GetColumn(column, &col);
        return text;
    }
    std::vector<PanelServicesDouble::Call> MainMessages() { return host.services.CallsOf("SendMainMessage"); }

    // Declared first, so the clock is in place before the host, the document and the panel are
    // constructed, and is removed after they are destroyed. It counts in milliseconds.
    win::ScopedClock clock{std::make_shared<win::ManualClock>(kStart * 1000)};
    panelstest::PanelHost host;
    CExperimentDoc doc;
    std::unique_ptr<InProcessPanelDlg> panel = std::make_unique<InProcessPanelDlg>();
    std::shared_ptr<ActingAnswerer> answers = std::make_shared<ActingAnswerer>();
    std::shared_ptr<ui::DialogService> previous;
    std::unique_ptr<ModalActor> actor = std::make_unique<ModalActor>();
};

using Call = PanelServicesDouble::Call;
constexpr long long kPointsChanged = WM_POINTS_CHANGED;
constexpr long long kSelectPoint = WM_SELECT_POINT;

} // namespace

TEST_F(InProcessPanes, ViewBoxesFollowTheViewerAndTellTheMainWindow)
{
    // Four of the six points start with their box set, which is the limit in the points view, so
    // the next box ticked is the one refused.
    AddPoints(6);
    {
        auto lists = doc.Lists();
        for (int i = 0; i < 4; ++i)
            lists->points[i].selected = 1;
    }
    Open();

    // Points view: a fifth box is refused without a message.
    host.services.answers["GetViewerViewMode"] = kViewPoints;
    ClickPoint(4, 0, true, false);
    EXPECT_EQ(ViewFlags(), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    EXPECT_TRUE(MainMessages().empty());
    EXPECT_TRUE(answers->MessageTexts().empty());

    // Clearing one is told; the row is not selected for a cleared box.
    ClickPoint(1, 0, true, false);
    EXPECT_EQ(ViewFlags(), (std::vector<int>{1, 0, 1, 1, 0, 0}));
    EXPECT_EQ(MainMessages(), (std::vector<Call>{{"SendMainMessage", {kPointsChanged, 1, 0}}}));
    EXPECT_EQ(Points().GetSelectedPoint(), -1);

    // Channels view: the clicked point becomes the only one and its row is selected.
    host.services.Clear();
    host.services.answers["GetViewerViewMode"] = kViewChannels;
    ClickPoint(5, 0, true, false);
    EXPECT_EQ(ViewFlags(), (std::vector<int>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Points().GetSelectedPoint(), 5);
    // Only the order of the first and last message is fixed: the changed view flags are told
    // before the selection. The last argument, 5, is the zero-based row of the clicked point.
    const auto calls = MainMessages();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (Call{"SendMainMessage", {kPointsChanged, 1, 0}}));
    EXPECT_EQ(calls.back(), (Call{"SendMainMessage", {kSelectPoint, 1, 5}})) << "the selection reaches the viewer";
}

TEST_F(InProcessPanes, TheDeletePictureResumesASkippedPointAtOnceAndAsksBeforeStopping)
{
    AddPoints(2);
    {
        auto lists = doc.Lists();
        lists->points[1].pointExec = 0;
    }
    Open();
    const struct {
        const char* name;
        int point;
        int answer;
        std::vector<std::string> asked;
        int exec;
    } cases[] = {
        {"skipped point resumes", 1, IDOK, {}, 1},
        {"stopping cancelled", 0, IDCANCEL, {"Stop ok?"}, 1},
        {"stopping confirmed", 0, IDOK, {"Stop ok?"}, 0},
    };
    // The cases share one document and their order counts: the cancelled stop leaves point 0
    // running, so the confirmed one still has something to stop. For the skipped point the
    // scripted OK goes unused, as nothing is asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers->Clear();
        answers->ScriptButton(c.answer);
        ClickPoint(c.point, 2, false, true);
        EXPECT_EQ(answers->MessageTexts(), c.asked);
        auto lists = doc.Lists();
        EXPECT_EQ(lists->points[c.point].pointExec, c.exec);
    }
    EXPECT_TRUE(MainMessages().empty());
    // Point 0 was stopped by the last case, so its picture must have turned from delete to resume.
    CListCellInfo& cell = Points().GetList().GetCellInfo(0, 2);
    EXPECT_EQ(cell.imageIndex, 1) << "a stopped point shows Resume";
}

TEST_F(InProcessPanes, PointCellsSumUpTheViewersRoundOrThePointsOwnConditions)
{
    AddPoints(1);
    {
        auto lists = doc.Lists();
        CRoundInfo round;
        CRoundPoint entry;
        CRoundImage image;
        image.condition = Condition(2, 2, 250);
        entry.images.Add(image);
        round.points.Add(entry);
        lists->rounds.Add(round);
    }
    Open();
    CCellListCtrl& list = Points().GetList();
    // The document holds a single round, index 0. Round 1 does not exist and -1 means none, so
    // both show the point's own two conditions, and the tooltip stays empty.
    const struct {
        int round;
        const char* text;
        const char* tooltip;
    } cases[] = {
        {0, "(GFP 250ms) 40x", "(GFP 250ms) 40x"},
        {1, "(Ph 10ms) (GFP 20ms) 20x", ""},
        {-1, "(Ph 10ms) (GFP 20ms) 20x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.round);
        // No refresh follows the change of round, so the cell text must be worked out anew when
        // the list asks for it.
        host.services.answers["GetViewerCurrentRound"] = c.round;
        EXPECT_EQ(list.GetCellInfo(0, 1).text, c.text);
        EXPECT_EQ(list.GetCellInfo(0, 0).tooltipText, c.tooltip);
    }
    EXPECT_EQ(list.GetCellInfo(0, 0).text, "1");
}

TEST_F(InProcessPanes, AClickElsewhereShowsThePointReadOnly)
{
    AddPoints(1);
    Open();
    bool shown = false;
    // Queued before the click, because ClickPoint() does not return until the dialog is closed.
    // The control id tells the actor which dialog to act on, and the flag proves that it did open.
    actor->Queue(IDC_INFO_GO, [&](HWND dialog) {
        shown = true;
        EXPECT_FALSE(Visible(dialog, IDC_INFO_DELETE));
        Press(dialog, IDOK);
    });
    ClickPoint(0, 1, false, false);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ViewFlags(), std::vector<int>{0});
}

TEST_F(InProcessPanes, ARefreshKeepsTheRowsAtTheTopOfTheView)
{
    AddPoints(40);
    Open();
    CCellListCtrl& list = Points().GetList();
    list.EnsureVisible(39, FALSE);
    ui::test::Flush();
    const int top = list.GetTopIndex();
    // Without this check the test would pass even if all forty rows fitted, since the top index
    // would be 0 before and after the refresh.
    ASSERT_GT(top, 0);
    Points().OnShowPanel();
    ui::test::Flush();
    EXPECT_EQ(list.GetTopIndex(), top);
}

TEST_F(InProcessPanes, ScheduleHeadersAndPicturesFollowStreamModeAndBlockStates)
{
    AddPoints(1, 1);
    AddBlocks({Block(20, 3, 5, kDone), Block(20, 3, 5, kCurrent), Block(20, 3, 5, kPending)});
    Open();
    CCellListCtrl& list = Schedule().GetList();
    EXPECT_EQ(Header(list, 3), "Blocks");
    EXPECT_EQ(Header(list, 4), "Stream");
    // The state picture differs for done, current and pending blocks, while the delete picture
    // depends on one thing: a pending block can be deleted (0), a done or current one cannot (1).
    const struct {
        int row;
        int statePicture;
        int deletePicture;
    } rows[] = {{0, 2, 1}, {1, 3, 1}, {2, 4, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(list.GetCellInfo(r.row, 0).imageIndex, r.statePicture);
        EXPECT_EQ(list.GetCellInfo(r.row, 5).imageIndex, r.deletePicture);
    }
    EXPECT_EQ(list.GetCellInfo(2, 4).text, "5sec");

    // A second point ends stream mode.
    AddPoints(1, 1);
    // The titles are set again when the pane is shown. The stream column stays in the list and
    // just loses its title, so the delete mark keeps its column number.
    Schedule().OnShowPanel();
    EXPECT_EQ(Header(list, 3), "Rounds");
    EXPECT_EQ(Header(list, 4), "");
}

TEST_F(InProcessPanes, DeletingAPendingBlockMovesThePlannedEndEarlier)
{
    AddPoints(1);
    AddBlocks({Block(60, 10, 0, kCurrent), Block(600, 4)});
    // The first of the 10 rounds falls on the start, so that block spans 9 intervals, 540 s. The
    // second block adds 4 * 600 = 2400 s, which makes 2940 s in all.
    doc.timeTimelapseFinish = kStart + 9 * 60 + 4 * 600;
    Open();
    EXPECT_EQ(panel->GetDlgItem(IDC_PROC_ROUNDS)->GetWindowTextLength(), 6); // "0 / 14"

    ClickBlock(0, 5, true);
    EXPECT_TRUE(answers->MessageTexts().empty()) << "the current block's mark does nothing";
    EXPECT_EQ(Blocks().size(), 2u);

    answers->ScriptButton(IDOK);
    ClickBlock(1, 5, true);
    EXPECT_EQ(answers->MessageTexts(), std::vector<std::string>{"Delete ok?"});
    EXPECT_EQ(Blocks(), std::vector<CTimeLapseSetting>{Block(60, 10, 0, kCurrent)});
    // The end moves by the deleted block's 4 * 600 s and leaves the 540 s of the current one. The
    // panel's finish time and round total must follow within the same click, as nothing is flushed
    // before they are read.
    EXPECT_EQ(doc.timeTimelapseFinish, kStart + 9 * 60);
    CString finish;
    panel->GetDlgItemText(IDC_PROC_FINISH, finish);
    EXPECT_EQ(std::string(finish), FormatDateTime(kStart + 9 * 60, false));
    CString rounds;
    panel->GetDlgItemText(IDC_PROC_ROUNDS, rounds);
    EXPECT_EQ(std::string(rounds), "0 / 10");
}

TEST_F(InProcessPanes, EditingAPendingStreamBlockKeepsTheStreamTimeEntered)
{
    AddPoints(1, 1);
    AddBlocks({Block(20, 3, 5, kCurrent), Block(20, 3, 5)});
    Open();
    bool ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        EXPECT_TRUE(Visible(dialog, IDC_ENTRY_STREAM));
        ::SetWindowText(::GetDlgItem(dialog, IDC_ENTRY_STREAM_TIME), "7");
        ::SetWindowText(::GetDlgItem(dialog, IDC_ENTRY_CYCLE), "30");
        Press(dialog, IDC_ENTRY_SAVE);
    });
    ClickBlock(1, 1, false);
    ASSERT_TRUE(ran);
    // Both typed values must arrive: the interval goes from 20 to 30 and the stream time from 5 to
    // 7, and saving must not alter the block's state.
    const CTimeLapseSetting edited = Blocks()[1];
    EXPECT_EQ(edited.interval, 30);
    EXPECT_EQ(edited.streamTime, 7);
    EXPECT_EQ(edited.roundState, kPending);
}

TEST_F(InProcessPanes, ABlockThatStartsUnderTheEditorStaysAsItIs)
{
    AddPoints(1);
    AddBlocks({Block(60, 3, 0, kCurrent), Block(60, 5)});
    Open();
    bool ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        // The block is pending when the editor opens and current when Save is pressed, so the
        // state has to be looked at again on saving. The typed interval of 2 is then dropped and
        // the block keeps its 60.
        StartBlock(1);
        ::SetWindowText(::GetDlgItem(dialog, IDC_ENTRY_CYCLE), "2");
        Press(dialog, IDC_ENTRY_SAVE);
    });
    ClickBlock(1, 1, false);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Blocks()[1], Block(60, 5, 0, kCurrent));
    EXPECT_EQ(answers->MessageTexts(), std::vector<std::string>{kBlockStartedText});

    // The same when the editor's Delete is confirmed for a block that started meanwhile.
    answers->Clear();
    AddBlocks({Block(60, 6)});
    // The new block has to have its row before it can be clicked. It is index 2, as block 1 has
    // already been started above.
    Schedule().RefreshRows();
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        StartBlock(2);
        answers->ScriptButton(IDOK);
        Press(dialog, IDC_ENTRY_DELETE);
    });
    ClickBlock(2, 1, false);
    EXPECT_EQ(Blocks().size(), 3u);
    EXPECT_EQ(Blocks()[2], Block(60, 6, 0, kCurrent));
    // Just the last text is compared here, since the editor's delete question comes before the
    // notice.
    EXPECT_EQ(answers->MessageTexts().back(), kBlockStartedText);
}

TEST_F(InProcessPanes, ABlockThatStartsUnderTheDeleteQuestionIsKept)
{
    AddPoints(1);
    AddBlocks({Block(60, 3, 0, kCurrent), Block(60, 5)});
    Open();
    answers->ScriptButton(IDOK);
    answers->whileAsked = [this] {
        answers->whileAsked = nullptr;
        StartBlock(1);
    };
    ClickBlock(1, 5, true);
    // The answer was OK, yet both blocks remain: the state is checked once more after the question
    // closes, and the user is told why nothing was deleted.
    EXPECT_EQ(Blocks().size(), 2u);
    EXPECT_EQ(Blocks()[1], Block(60, 5, 0, kCurrent));
    EXPECT_EQ(answers->MessageTexts(), (std::vector<std::string>{"Delete ok?", kBlockStartedText}));
}

TEST_F(InProcessPanes, ANewBlockIsAppendedPendingAndScrolledTo)
{
    AddPoints(1);
    AddBlocks({Block(60, 3, 0, kCurrent)});
    Open();
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        // The editor for a new block is the one used for existing blocks; its save button reads
        // "Add" here.
        EXPECT_EQ(Text(dialog, IDC_ENTRY_SAVE), "Add");
        ::SetWindowText(::GetDlgItem(dialog, IDC_ENTRY_CYCLE), "5");
        Press(dialog, IDC_ENTRY_SAVE);
    });
    // Sent as a real button click would arrive, with the notification code in the high word and
    // the button's handle in lParam.
    Schedule().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TIME_NEW, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Schedule().GetDlgItem(IDC_TIME_NEW)->m_hWnd));
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].roundState, kPending);
    EXPECT_EQ(Schedule().GetList().GetItemCount(), 2);
    // The schedule tab is brought to the front so that the picture taken of the whole panel shows
    // the blocks.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROC_TAB_TIME, BN_CLICKED),
                       reinterpret_cast<LPARAM>(panel->GetDlgItem(IDC_PROC_TAB_TIME)->m_hWnd));
    ui::test::Flush();
    EXPECT_TRUE(panelstest::SaveScreenshot(panel->m_hWnd, "in_process_schedule"));
}
