/*
 * Opens the first page of the single-point export wizard as a real modal dialog and works its
 * controls the way a user would. A test hands Run a function; the page calls it through a message
 * posted to itself once it is initialised, and the function has to close the page, or DoModal
 * wouldn't return. SinglePage replaces the viewer's state with plain fields and the save page with
 * a recorder, so tests can read what Next would have passed on after the dialog is gone.
 * Remembered pseudo colours are shared between wizards, and the fixture resets them around each
 * test.
 */
#include "ExportSingleDlg.h"

#include "AppMessages.h"
#include "RecordingServices.h"

#include "model/ExperimentDoc.h"
#include "model/PointInfo.h"
#include "res/ExportWizardResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Private message by which the page starts the test's function from its own message loop.
constexpr UINT WM_TEST_START = WM_APP + 75;

struct Channel {
    int objective, filter;
};

// Point 1: Ph under objective 1. Point 2 (displayed): Ph, Fl1, Fl2 under objective 1, Ph under
// objective 2. Point 3: Fl1 under objective 2. Ten rounds a minute apart, every image taken.
void FillDocument(CExperimentDoc& doc, int rounds = 10)
{
    const std::vector<std::vector<Channel>> points = {{{1, 1}}, {{1, 1}, {1, 2}, {1, 3}, {2, 1}}, {{2, 2}}};
    auto lists = doc.Lists();
    for (std::size_t p = 0; p < points.size(); ++p) {
        CPointInfo point;
        // Marks the second point as the displayed one, which the page is expected to preselect.
        point.selected = p == 1;
        for (const Channel& c : points[p]) {
            CObCondition condition;
            condition.objective = c.objective;
            condition.filter = c.filter;
            point.conditions.Add(condition);
        }
        lists->points.Add(point);
    }
    for (int r = 0; r < rounds; ++r) {
        CRoundInfo round;
        round.roundStartTime = 60 * r;
        // The images of a round mirror the point's conditions in the same order, so no point lacks
        // a picture. With `rounds` at 0 the points exist but there is nothing to save.
        for (const auto& channels : points) {
            CRoundPoint entry;
            for (const Channel& c : channels) {
                CRoundImage image;
                image.condition.objective = c.objective;
                image.condition.filter = c.filter;
                entry.images.Add(image);
            }
            round.points.Add(entry);
        }
        lists->rounds.Add(round);
    }
}

// The single-point first page with the viewer's state given and its save page recorded.
class SinglePage : public CExportSingleDlg {
public:
    // Runs on the open page and must end by pressing a button that closes it.
    std::function<void(SinglePage&)> onStart;
    int viewerObjective = 1;
    int channelCode = 7;
    // The defaults behave like Back on the save page: it returns without a save and this page
    // stays open.
    INT_PTR saveResult = IDCANCEL;
    bool saveCompleted = false;
    int saveRuns = 0;
    // The values as they stood when Next was accepted; untouched if Next was refused.
    ExportFirstPageValues seen;

    BOOL OnInitDialog() override
    {
        CExportSingleDlg::OnInitDialog();
        // Posted, not called, so that the function runs after initialisation is complete and the
        // modal loop is serving messages.
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        onStart(*this);
        return 0;
    }
    // Sends the click notification alone and returns after the handler is done. It doesn't change
    // a check mark, so tests set that with Check first and then call this.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    bool Checked(int id) { return static_cast<CButton*>(GetDlgItem(id))->GetCheck() == BST_CHECKED; }
    void Check(int id, bool on) { static_cast<CButton*>(GetDlgItem(id))->SetCheck(on ? BST_CHECKED : BST_UNCHECKED); }
    std::string Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return std::string(text);
    }
    void TypeInto(int id, const char* text)
    {
        SetDlgItemText(id, text);
        // Setting the text alone doesn't commit it; this message stands for the Enter key in the
        // edit field and makes the page take the value over.
        SendMessage(WM_TEVOK_EDIT_ENTER, static_cast<WPARAM>(id), 0);
    }
    // Measured in client coordinates, so positions can be compared between two pages wherever
    // their windows are.
    int Top(int id)
    {
        CRect r;
        GetDlgItem(id)->GetWindowRect(r);
        ScreenToClient(r);
        return r.top;
    }

protected:
    int ViewerObjective() override { return viewerObjective; }
    int ViewerChannelCode() override { return channelCode; }
    INT_PTR RunSavePage(bool& completed) override
    {
        // Reached when the checks behind Next have passed, so a count of 0 shows a refusal.
        // Values() is taken here because the controls it describes still exist.
        ++saveRuns;
        seen = Values();
        completed = saveCompleted;
        return saveResult;
    }
    DECLARE_MESSAGE_MAP()
};

// Adds the start message to the page's routing; everything else goes on to the base class.
BEGIN_MESSAGE_MAP(SinglePage, CExportSingleDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

constexpr int kChannelIds[] = {IDC_CHANNEL_PH, IDC_CHANNEL_FL1, IDC_CHANNEL_FL2, IDC_CHANNEL_MULTI};
// Everything that must be enabled or disabled together with the input range, including the block
// row that an ordinary experiment doesn't use.
constexpr int kRangeControls[] = {IDC_TIME_FROM,       IDC_TIME_TO,       IDC_ROUND_FROM, IDC_ROUND_TO,
                                  IDC_ROUND_FROM_SPIN, IDC_ROUND_TO_SPIN, IDC_BLOCK_FROM, IDC_BLOCK_TO,
                                  IDC_BLOCK_FROM_SPIN, IDC_BLOCK_TO_SPIN};

class ExportFirstPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        // The dialog templates have to be installed before a page is created, and TearDown removes
        // them again.
        ui::InstallResources(&ProgramResources());
        FillDocument(doc);
        // This state outlives a page, so leftovers from another test would change which boxes
        // start out checked.
        RememberedPseudoColors() = {};
    }
    void TearDown() override
    {
        RememberedPseudoColors() = {};
        ui::RemoveResources(&ProgramResources());
    }
    // Opens the page on `document`, or on the fixture's own when that is null. The page object
    // outlives the dialog, so its recorded fields can be read after this returns.
    INT_PTR Run(SinglePage& page, const std::function<void(SinglePage&)>& act, CExperimentDoc* document = nullptr)
    {
        page.m_pDocument = document ? document : &doc;
        page.m_pServices = &services;
        page.onStart = act;
        return page.DoModal();
    }

    CExperimentDoc doc;
    RecordingServices services;
    // Answers message boxes and keeps their texts, so a refusal doesn't stop the test waiting for
    // a click.
    ui::ScopedTestAnswerer answerer;
};

} // namespace

TEST_F(ExportFirstPageTest, ChannelsFollowThePointAndObjective)
{
    struct Case {
        const char* name;
        int viewerObjective, channelCode;
        int choose; // item to choose after opening, -1 none
        bool channels[4];
        int point, objective;
    };
    // Items stand for pairs of point and objective: 1/1, 2/1, 2/2 and 3/2. Choosing item 3
    // therefore gives point 3 under objective 2, where just Fl1 exists. No point has objective 3,
    // so that row ends with no item and zeros for both results.
    const Case cases[] = {
        {"displayed point, three channels shown", 1, 7, -1, {true, true, true, true}, 2, 1},
        {"one channel shown: no Multi ch", 1, 2, -1, {true, true, true, false}, 2, 1},
        {"Ph only", 1, 7, 0, {true, false, false, false}, 1, 1},
        {"one condition under objective 2", 2, 7, -1, {true, false, false, false}, 2, 2},
        {"point 3 under objective 2", 1, 7, 3, {false, true, false, false}, 3, 2},
        {"objective the point lacks: nothing selected", 3, 7, -1, {false, false, false, false}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinglePage page;
        page.viewerObjective = c.viewerObjective;
        page.channelCode = c.channelCode;
        Run(page, [&](SinglePage& p) {
            auto* list = static_cast<CComboBox*>(p.GetDlgItem(IDC_SINGLE_POINT));
            // Four items for three points, because point 2 was taken under two objectives.
            EXPECT_EQ(list->GetCount(), 4);
            if (c.choose >= 0)
                ui::test::ChooseComboItem(list->GetSafeHwnd(), c.choose);
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(p.Checked(kChannelIds[i]), c.channels[i]);
                // A channel that can't be exported is both cleared and disabled, so one expected
                // flag serves for both checks.
                EXPECT_EQ(p.Enabled(kChannelIds[i]), c.channels[i]);
            }
            EXPECT_EQ(p.ChosenPoint(), c.point);
            EXPECT_EQ(p.ChosenObjective(), c.objective);
            p.Press(IDOK);
        });
    }
}

TEST_F(ExportFirstPageTest, TheTableOptionsFollowTheExperiment)
{
    // No ratio, no temperature, no mark: every table option is unavailable; with them, available.
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        CExperimentDoc local;
        FillDocument(local);
        // A single entry in each list is enough to make the options available.
        if (filled) {
            auto lists = local.Lists();
            lists->ratioValues.Add(CRatioValue());
            lists->temperatureSamples.Add(CTemperatureSample());
            lists->marks.Add(CMarkInfo());
        }
        SinglePage page;
        Run(
            page,
            [&](SinglePage& p) {
                for (int id : {IDC_TABLE_INTENSITY, IDC_TABLE_LOG, IDC_TABLE_MARK}) {
                    EXPECT_EQ(p.Checked(id), filled) << id;
                    EXPECT_EQ(p.Enabled(id), filled) << id;
                }
                // The range around marks depends on the experiment having marks, just as the mark
                // table does.
                EXPECT_EQ(p.Enabled(IDC_RANGE_MARKS), filled);
                p.Press(IDOK);
            },
            &local);
    }
}

TEST_F(ExportFirstPageTest, NextRefusesBeforeTheSavePage)
{
    struct Case {
        const char* name;
        int viewerObjective;
        std::function<void(SinglePage&)> setUp;
        int rounds;
        const char* text;
    };
    // Each row breaks one condition and names the message it must bring up. Objective 3 leaves the
    // list without a selection, which is reported like having no channel.
    const Case cases[] = {
        {"nothing chosen", 1,
         [](SinglePage& p) {
             for (int id : kChannelIds)
                 p.Check(id, false);
         },
         10, "There is no object."},
        {"no item selected", 3, [](SinglePage&) {}, 10, "There is no object."},
        {"no rounds", 1, [](SinglePage&) {}, 0, "There is no data to be saved."},
        {"one shot without a current round", 1,
         [](SinglePage& p) {
             p.Check(IDC_RANGE_ALL, false);
             p.Check(IDC_RANGE_ONE_SHOT, true);
         },
         10, "There is no data to be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answerer serves all rows, so texts from the previous one must go before the exact
        // comparison below.
        answerer->Clear();
        CExperimentDoc local;
        FillDocument(local, c.rounds);
        // No current round, which is what makes the one-shot row fail; the other rows don't choose
        // that range.
        local.currentRound = -1;
        SinglePage page;
        page.viewerObjective = c.viewerObjective;
        Run(
            page,
            [&](SinglePage& p) {
                c.setUp(p);
                p.Press(IDC_WIZARD_NEXT);
                // -1 means that the dialog hasn't been told to end, so the refused page is still
                // open.
                EXPECT_EQ(p.m_nModalResult, -1);
                p.Press(IDOK);
            },
            &local);
        EXPECT_EQ(page.saveRuns, 0);
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{c.text});
    }
}

TEST_F(ExportFirstPageTest, TheWizardProtocol)
{
    struct Case {
        const char* name;
        INT_PTR saveResult;
        bool completed;
        INT_PTR modal; // -1: the first page stays open
        const char* closing;
    };
    // Back and a finished save both keep the page open, but the save changes the closing button to
    // Finish. Closing the save page without saving ends this page too, with that page's result.
    const Case cases[] = {
        {"Back", IDCANCEL, false, -1, "Cancel"},
        {"closed without a save", IDOK, false, IDOK, "Cancel"},
        {"completed save", IDOK, true, -1, "Finish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinglePage page;
        page.saveResult = c.saveResult;
        page.saveCompleted = c.completed;
        // A starting value that no outcome uses, so a function that never ran can't pass as "still
        // open".
        INT_PTR during = -2;
        std::string closing;
        Run(page, [&](SinglePage& p) {
            EXPECT_EQ(p.Text(IDOK), "Cancel");
            p.Press(IDC_WIZARD_NEXT);
            // The save page runs inside the button press, so its effect on this page is already
            // visible here.
            during = p.m_nModalResult;
            closing = p.Text(IDOK);
            // In the row where the save page was closed the dialog is already ending, and a
            // further press would replace its result.
            if (p.m_nModalResult == -1)
                p.Press(IDCANCEL);
        });
        EXPECT_EQ(page.saveRuns, 1);
        // The default range takes in all ten rounds of the document.
        EXPECT_EQ(page.seen.selectedCount, 10);
        EXPECT_EQ(during, c.modal);
        if (c.modal == -1) {
            EXPECT_EQ(closing, c.closing);
        }
        EXPECT_EQ(page.IsFinished(), c.completed);
    }
}

TEST_F(ExportFirstPageTest, ThePseudoColorChoiceCarriesToTheNextWizard)
{
    SinglePage first;
    Run(first, [](SinglePage& p) {
        EXPECT_FALSE(p.Checked(IDC_PSEUDO_FL1));
        EXPECT_TRUE(p.Enabled(IDC_PSEUDO_FL1));
        p.Check(IDC_PSEUDO_FL2, true);
        // With the default answer, Back, the page returns from Next and can be worked further.
        p.Press(IDC_WIZARD_NEXT);
        // Clearing Fl1 takes its option with it.
        p.Check(IDC_CHANNEL_FL1, false);
        // The check mark was changed by hand, so the click is needed for the page to react to it.
        p.Press(IDC_CHANNEL_FL1);
        EXPECT_FALSE(p.Enabled(IDC_PSEUDO_FL1));
        EXPECT_FALSE(p.Enabled(IDC_PSEUDO_FL1_LABEL));
        EXPECT_TRUE(p.Enabled(IDC_PSEUDO_FL2));
        p.Press(IDOK);
    });
    // Index 1 is Fl2, the box checked above.
    EXPECT_TRUE(first.seen.pseudo[1]);
    SinglePage second;
    // A new page object on the same document: the Fl2 choice can have come from the shared
    // remembered colours alone.
    Run(second, [](SinglePage& p) {
        EXPECT_FALSE(p.Checked(IDC_PSEUDO_FL1));
        EXPECT_TRUE(p.Checked(IDC_PSEUDO_FL2));
        p.Press(IDOK);
    });
}

TEST_F(ExportFirstPageTest, TheRangeRowsAreEditableOnlyForAnInputRange)
{
    SinglePage page;
    Run(page, [](SinglePage& p) {
        // Visits the input range from two different neighbours, so enabling and disabling are each
        // seen twice and no state sticks.
        const std::pair<int, bool> steps[] = {{IDC_RANGE_ALL, false},
                                              {IDC_RANGE_INPUT, true},
                                              {IDC_RANGE_NEIGHBORS, false},
                                              {IDC_RANGE_INPUT, true},
                                              {IDC_RANGE_ALL, false}};
        for (const auto& [radio, enabled] : steps) {
            SCOPED_TRACE(radio);
            // Setting a check by code doesn't clear the other radio buttons, so the group is
            // brought into a consistent state by hand before the click.
            for (int id : {IDC_RANGE_ALL, IDC_RANGE_ONE_SHOT, IDC_RANGE_NEIGHBORS, IDC_RANGE_MARKS, IDC_RANGE_INPUT})
                p.Check(id, id == radio);
            p.Press(radio);
            for (int id : kRangeControls)
                EXPECT_EQ(p.Enabled(id), enabled) << id;
        }
        p.Press(IDOK);
    });
}

TEST_F(ExportFirstPageTest, TheRowsFollowEachOtherAndReachTheRoundSelection)
{
    SinglePage page;
    Run(page, [](SinglePage& p) {
        EXPECT_EQ(p.Text(IDC_ROUND_TO), "10");
        // Round 10 starts at 9 * 60 = 540 s, shown as 0:09:00.
        EXPECT_EQ(p.Text(IDC_TIME_TO), "0:09:00");
        p.Check(IDC_RANGE_ALL, false);
        p.Check(IDC_RANGE_INPUT, true);
        p.Press(IDC_RANGE_INPUT);
        // Rounds count from 1, so 0 is raised to the first round; 99 further down is lowered to
        // the last.
        p.TypeInto(IDC_ROUND_FROM, "0");
        EXPECT_EQ(p.Text(IDC_ROUND_FROM), "1");
        // Digits without colons are read from the right as seconds, minutes and hours: 150 is 1
        // min 50 s, not 150 s. That is 110 s, between round 2 at 60 s and round 3 at 120 s, and
        // the round row moves to 3.
        p.TypeInto(IDC_TIME_FROM, "150");
        EXPECT_EQ(p.Text(IDC_TIME_FROM), "0:01:50");
        EXPECT_EQ(p.Text(IDC_ROUND_FROM), "3");
        p.TypeInto(IDC_ROUND_TO, "99");
        EXPECT_EQ(p.Text(IDC_ROUND_TO), "10");
        // Round 6 starts at 5 * 60 = 300 s, so the time row must follow to 0:05:00.
        p.TypeInto(IDC_ROUND_TO, "6");
        EXPECT_EQ(p.Text(IDC_TIME_TO), "0:05:00");
        p.Press(IDC_WIZARD_NEXT);
        p.Press(IDOK);
    });
    EXPECT_EQ(page.seen.range, kExportInputRange);
    EXPECT_EQ(page.seen.rows.roundFrom, 3);
    EXPECT_EQ(page.seen.rows.roundTo, 6);
    // Both ends belong to the range: rounds 3, 4, 5 and 6.
    EXPECT_EQ(page.seen.selectedCount, 4);
}

TEST_F(ExportFirstPageTest, EnterPressesNoButton)
{
    SinglePage page;
    Run(page, [](SinglePage& p) {
        ui::test::KeyPress(p.GetDlgItem(IDC_WIZARD_NEXT)->GetSafeHwnd(), VK_RETURN);
        ui::test::KeyPress(p.GetDlgItem(IDOK)->GetSafeHwnd(), VK_RETURN);
        // Handles what the key presses queued; otherwise a late click would go unnoticed by the
        // checks below.
        ui::test::Flush();
        EXPECT_EQ(p.saveRuns, 0);
        EXPECT_EQ(p.m_nModalResult, -1);
        p.Press(IDCANCEL);
    });
}

TEST_F(ExportFirstPageTest, AStreamExperimentShowsTheBlockRowInTheRoundRowsPlace)
{
    CExperimentDoc stream;
    {
        auto lists = stream.Lists();
        CTimeLapseSetting setting;
        // A stream time above 0 is what sets this document apart from the plain one used as the
        // layout reference.
        setting.streamTime = 10;
        lists->timeLapseSettings.Add(setting);
        CPointInfo point;
        point.selected = 1;
        point.conditions.Add(CObCondition());
        lists->points.Add(point);
        // Three blocks: rounds 1-3, 4-7, 8-9.
        for (int r = 0; r < 9; ++r) {
            CRoundInfo round;
            round.roundStartTime = 10 * r;
            // Set on the first round of each block: indices 0, 3 and 7 are rounds 1, 4 and 8.
            round.streamBlock = r == 0 || r == 3 || r == 7;
            CRoundPoint entry;
            entry.images.Add(CRoundImage());
            round.points.Add(entry);
            lists->rounds.Add(round);
        }
    }
    // Positions on an ordinary page, measured first so that the stream layout can be checked
    // against them without fixed pixel values.
    int plainRound = 0, plainNext = 0, plainHeight = 0;
    {
        SinglePage plain;
        Run(plain, [&](SinglePage& p) {
            plainRound = p.Top(IDC_ROUND_FROM);
            plainNext = p.Top(IDC_WIZARD_NEXT);
            CRect w;
            p.GetWindowRect(w);
            plainHeight = w.Height();
            p.Press(IDOK);
        });
    }
    SinglePage page;
    Run(
        page,
        [&](SinglePage& p) {
            EXPECT_TRUE(p.GetDlgItem(IDC_BLOCK_FROM)->IsWindowVisible());
            EXPECT_EQ(p.Top(IDC_BLOCK_FROM), plainRound);
            // The height of one row, taken from the distance between the round and time rows. The
            // block row takes the old place of the round row, and what lies below, like the window
            // itself, must shift or grow by exactly this much.
            const int row = p.Top(IDC_TIME_FROM) - p.Top(IDC_ROUND_FROM);
            EXPECT_GT(row, 0);
            EXPECT_EQ(p.Top(IDC_ROUND_FROM), plainRound + row);
            EXPECT_EQ(p.Top(IDC_WIZARD_NEXT), plainNext + row);
            CRect w;
            p.GetWindowRect(w);
            EXPECT_EQ(w.Height(), plainHeight + row);
            EXPECT_EQ(p.Text(IDC_BLOCK_TO), "3");
            p.Check(IDC_RANGE_ALL, false);
            p.Check(IDC_RANGE_INPUT, true);
            p.Press(IDC_RANGE_INPUT);
            // Block 2 ends with round 7, which starts at 6 * 10 = 60 s, so the round and time rows
            // move to 7 and 0:01:00.
            p.TypeInto(IDC_BLOCK_TO, "2");
            EXPECT_EQ(p.Text(IDC_ROUND_TO), "7");
            EXPECT_EQ(p.Text(IDC_TIME_TO), "0:01:00");
            // Made beforehand so that saving the picture doesn't depend on the folder being there.
            std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
            EXPECT_TRUE(ui::test::Grab(p.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) +
                                                         "/export-single-first-page-stream.png"));
            p.Press(IDOK);
        },
        &stream);
    // Asked after the dialog has closed, so the answer can't depend on its windows.
    EXPECT_TRUE(page.ShowsBlockRow());
}
