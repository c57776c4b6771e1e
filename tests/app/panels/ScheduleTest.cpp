// The schedule pane and its block editor on a document: adding, changing and deleting blocks
// through the editor, the units and rounds it shows, the short stream cycle, read-only blocks and
// the 72-hour warning of the four-compartment dish.
#include "ListTestSupport.h"
#include "PanelServicesDouble.h"
#include "SettingTimeListDlg.h"
#include "TimeLapseEntryDlg.h"

#include "AppMessages.h"
#include "ExperimentDoc.h"
#include "ScheduleRules.h"
#include "Settings.h"
#include "res/ListResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace listtest;

namespace {

// Callers read the rounds and the warning straight after setting texts and units, with no Flush
// between, so the dialog has to react while the change is being made.
void SetText(HWND dialog, int id, const char* text) { ::SetWindowText(::GetDlgItem(dialog, id), text); }

// The unit lists hold seconds, minutes, hours in that order.
void ChooseUnit(HWND dialog, int id, int index) { ui::test::ChooseComboItem(::GetDlgItem(dialog, id), index); }

// The interval and the stream time are in seconds. A block stores no total: the editor derives it
// from interval and rounds. Fields not set here keep the defaults of CTimeLapseSetting.
CTimeLapseSetting Block(int interval, int rounds, int stream = 0, int state = 0)
{
    CTimeLapseSetting b;
    b.interval = interval;
    b.rounds = rounds;
    b.streamTime = stream;
    b.roundState = state;
    return b;
}

// The pane keeps pointers to doc and services, so it is declared after them and destroyed before
// them.
class Schedule : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so it must cope with
    // windows that were never created.
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        actor = std::make_unique<ModalActor>();
        ASSERT_TRUE(
            parent.CreateEx(0, AfxRegisterWndClass(0), "setting", WS_POPUP | WS_VISIBLE, 0, 0, 380, 180, nullptr, 0));
        // Both pointers are set before Create so that the pane already has its document and
        // services when its window is built.
        pane.m_pMainDlg = &services;
        pane.m_pDocument = &doc;
        ASSERT_TRUE(pane.Create(IDD_SETTING_TIME_LIST, &parent));
        pane.ShowWindow(SW_SHOW);
        pane.OnShowPanel();
        ui::test::Flush();
    }
    void TearDown() override
    {
        // The actor is dropped by hand, ahead of the windows; left to the member destructors it
        // would go only after TearDown had destroyed them.
        actor.reset();
        pane.DestroyWindow();
        parent.DestroyWindow();
        ui::RemoveResources(&ProgramResources());
    }
    // Returns copies, so a test can compare blocks after the Lists() handle has gone.
    std::vector<CTimeLapseSetting> Blocks()
    {
        auto lists = doc.Lists();
        std::vector<CTimeLapseSetting> blocks;
        for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i)
            blocks.push_back(lists->timeLapseSettings[i]);
        return blocks;
    }
    // Plays the list's message for a hit on neither an image nor a check box, which opens the
    // editor. SendMessage returns only when the modal editor has closed, so the actor's steps must
    // be queued before this call; it also keeps the local hit alive for as long as the pane needs
    // it.
    void OpenRow(int row)
    {
        CellHit hit{row, 0, 0, 0, 0, 0};
        pane.SendMessage(WM_TEVOK_LIST_OPEN_ITEM, reinterpret_cast<WPARAM>(pane.GetList().m_hWnd),
                         reinterpret_cast<LPARAM>(&hit));
    }

    CWnd parent;
    CExperimentDoc doc;
    PanelServicesDouble services;
    SettingTimeListDlg pane;
    std::unique_ptr<ModalActor> actor;
};

} // namespace

TEST_F(Schedule, NewBlocksTakeTheirRoundsFromCycleAndTotal)
{
    // 10 minutes for 1 hour: 7 rounds as the first block (its first round starts at once), 6 later.
    for (int expectedRounds : {7, 6}) {
        SCOPED_TRACE(expectedRounds);
        bool ran = false;
        // The steps are queued first because the click below does not return while the editor is
        // open. The actor runs them on the dialog that holds the given control.
        actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
            ran = true;
            EXPECT_FALSE(Visible(dialog, IDC_ENTRY_DELETE)) << "a new entry has nothing to delete";
            EXPECT_EQ(Text(dialog, IDC_ENTRY_SAVE), "Add");
            SetText(dialog, IDC_ENTRY_CYCLE, "10");
            ChooseUnit(dialog, IDC_ENTRY_CYCLE_UNIT, 1);
            SetText(dialog, IDC_ENTRY_TOTAL, "1");
            ChooseUnit(dialog, IDC_ENTRY_TOTAL_UNIT, 2);
            // 1 hour is 3600 s, and 3600 / 600 = 6 cycles. The first block adds one round for its
            // start, giving 7; the second follows an earlier block and stays at 6.
            EXPECT_EQ(Text(dialog, IDC_ENTRY_ROUNDS), std::to_string(expectedRounds));
            Press(dialog, IDC_ENTRY_SAVE);
        });
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TIME_NEW, BN_CLICKED),
                         reinterpret_cast<LPARAM>(pane.GetDlgItem(IDC_TIME_NEW)->m_hWnd));
        ui::test::Flush();
        // Without this check the test would pass when the editor never opened, since the
        // expectations inside the lambda would simply not run.
        EXPECT_TRUE(ran);
    }
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], Block(600, 7));
    EXPECT_EQ(blocks[1], Block(600, 6));
    EXPECT_EQ(pane.GetList().GetItemCount(), 2);
}

TEST_F(Schedule, AnOpenedBlockShowsItsUnitsAndIsChangedOrDeleted)
{
    ui::ScopedTestAnswerer answers;
    pane.AddBlock(Block(5400, 3));
    // 100000 / 61 is 1639 in whole numbers, so this block has 1640 rounds. As the second block its
    // total is rounds x interval, without the one round taken off for the first.
    pane.AddBlock(Block(61, 100000 / 61 + 1));
    bool ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        // 5400 s is 90 minutes; the first block's total (3 - 1) x 5400 = 3 hours.
        EXPECT_EQ(Text(dialog, IDC_ENTRY_CYCLE), "90");
        EXPECT_EQ(Text(dialog, IDC_ENTRY_TOTAL), "3");
        EXPECT_EQ(Text(dialog, IDC_ENTRY_SAVE), "Change");
        // Only the number changes; the unit stays at hours as the editor chose it. 6 hours are
        // 21600 s, 21600 / 5400 = 4, and the first block's extra round makes 5.
        SetText(dialog, IDC_ENTRY_TOTAL, "6");
        Press(dialog, IDC_ENTRY_SAVE);
    });
    OpenRow(0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Blocks()[0], Block(5400, 5));

    // The flag is shared by both editor sessions, so it is reset or the second check would prove
    // nothing.
    ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        // 61 s stays in seconds; its total (100000 / 61 + 1) x 61 = 100040 s is no whole minute.
        EXPECT_EQ(Text(dialog, IDC_ENTRY_CYCLE), "61");
        // The total is shown in minutes, rounded up: 100040 / 60 = 1667.3 becomes 1668.
        EXPECT_EQ(Text(dialog, IDC_ENTRY_TOTAL), "1668");
        // The answer must be scripted before Delete is pressed, because the question is asked
        // during the press.
        answers->ScriptButton(IDOK);
        Press(dialog, IDC_ENTRY_DELETE);
    });
    OpenRow(1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Blocks().size(), 1u);
    // The answerer has watched both sessions, so this also shows that changing the first block
    // asked nothing.
    EXPECT_EQ(answers->MessageTexts(), (std::vector<std::string>{"Delete from timelapse list"}));
}

TEST_F(Schedule, AShortStreamCycleKeepsTheEditorOpen)
{
    ui::ScopedTestAnswerer answers;
    // A plan without points and one streaming block is in stream mode: the group is shown.
    pane.AddBlock(Block(20, 3, 5));
    bool ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        EXPECT_TRUE(Visible(dialog, IDC_ENTRY_STREAM));
        EXPECT_EQ(Text(dialog, IDC_ENTRY_ROUNDS_LABEL), "Stream blocks");
        SetText(dialog, IDC_ENTRY_CYCLE, "10");
        ChooseUnit(dialog, IDC_ENTRY_CYCLE_UNIT, 0);
        Press(dialog, IDC_ENTRY_SAVE);
        // The refused press has returned and the dialog is still there, so the same lambda can
        // correct the cycle and save again.
        EXPECT_EQ(answers->MessageTexts(), (std::vector<std::string>{"Acquisition cycle is short."}));
        EXPECT_TRUE(::IsWindowVisible(dialog)) << "10 s < 5 s + 9 s";
        // 14 s is exactly 5 s + 9 s: the limit itself is accepted. The unit is still seconds from
        // the first attempt.
        SetText(dialog, IDC_ENTRY_CYCLE, "14");
        Press(dialog, IDC_ENTRY_SAVE);
    });
    OpenRow(0);
    EXPECT_TRUE(ran);
    // The rounds stay at 3 although the cycle went from 20 s to 14 s.
    EXPECT_EQ(Blocks()[0], Block(14, 3, 5));
}

TEST_F(Schedule, ABlockOfAStartedRunIsShownReadOnly)
{
    // The two blocks differ only in their round state, so what differs between them below comes
    // from that state and not from the running document.
    pane.AddBlock(Block(60, 5, 0, 2));
    pane.AddBlock(Block(60, 5, 0, 0));
    doc.statusRunning = 1;
    // The status is set directly on the document, so the pane is shown again to take it up and
    // hide its clear button.
    pane.OnShowPanel();
    ui::test::Flush();
    EXPECT_FALSE(pane.GetDlgItem(IDC_LIST_CLEAR)->IsWindowVisible());
    bool ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        EXPECT_FALSE(Visible(dialog, IDC_ENTRY_SAVE));
        EXPECT_FALSE(Visible(dialog, IDC_ENTRY_DELETE));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDC_ENTRY_CYCLE_UNIT)));
        // Save is hidden here, so the dialog is left through IDOK, which stores nothing.
        Press(dialog, IDOK);
    });
    OpenRow(0);
    EXPECT_TRUE(ran);

    // Its delete image does nothing; a pending block's asks.
    ui::ScopedTestAnswerer answers;
    // One answer serves both hits: the first must ask nothing and leave it for the second.
    answers->ScriptButton(IDCANCEL);
    // Column 4 with the image flag set is the delete image. OpenRow leaves that flag at 0 and so
    // opens the editor instead.
    CellHit image{0, 4, 1, 0, 0, 0};
    pane.SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&image));
    EXPECT_TRUE(answers->MessageTexts().empty());
    image.item = 1;
    pane.SendMessage(WM_TEVOK_LIST_OPEN_ITEM, 0, reinterpret_cast<LPARAM>(&image));
    EXPECT_EQ(answers->MessageTexts(), (std::vector<std::string>{"Delete ok?"}));
    EXPECT_EQ(Blocks().size(), 2u);
}

TEST_F(Schedule, FourCompartmentDishWarnsFromSeventyTwoHours)
{
    doc.dishType = 1;
    // As the first block it lasts (49 - 1) x 3600 s = 48 hours.
    pane.AddBlock(Block(3600, 49)); // 48 h
    bool ran = false;
    actor->Queue(IDC_ENTRY_CYCLE, [&](HWND dialog) {
        ran = true;
        SetText(dialog, IDC_ENTRY_CYCLE, "1");
        ChooseUnit(dialog, IDC_ENTRY_CYCLE_UNIT, 2);
        SetText(dialog, IDC_ENTRY_TOTAL, "23");
        ChooseUnit(dialog, IDC_ENTRY_TOTAL_UNIT, 2);
        // The warning looks at the whole plan and the entry together: 48 + 23 = 71 hours is still
        // below the limit.
        EXPECT_EQ(Text(dialog, IDC_ENTRY_WARNING), "");
        SetText(dialog, IDC_ENTRY_TOTAL, "24");
        ChooseUnit(dialog, IDC_ENTRY_TOTAL_UNIT, 2);
        // 48 + 24 = 72 hours: the warning starts at the limit itself, not beyond it.
        EXPECT_EQ(Text(dialog, IDC_ENTRY_WARNING), kWaterWarningText);
        // The picture has to be taken in here, while the modal dialog is still open.
        const ui::test::Picture picture = ui::test::Grab(dialog);
        std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
        EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/time_lapse_entry.png"));
        Press(dialog, IDOK);
    });
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TIME_NEW, BN_CLICKED),
                     reinterpret_cast<LPARAM>(pane.GetDlgItem(IDC_TIME_NEW)->m_hWnd));
    EXPECT_TRUE(ran);
    EXPECT_EQ(Blocks().size(), 1u) << "Close adds nothing";

    const ui::test::Picture picture = ui::test::Grab(pane.m_hWnd);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/setting_time_list.png"));
}
