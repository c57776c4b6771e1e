// The point information dialog opened from the setting point pane: what it shows of a point, the
// buttons it offers, and what the pane does with its answer.
#include "ListTestSupport.h"
#include "PanelServicesDouble.h"
#include "PointInfoDlg.h"
#include "SettingPointListDlg.h"

#include "ExperimentDoc.h"
#include "Settings.h"
#include "res/ListResourceIds.h"
#include "res/ResourceTables.h"

#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace listtest;

namespace {

// Planes start at 100 and rise by 50 while pointZ stays 200, so five planes run from 100 to 300
// with pointZ in the middle. With one plane the stack holds just 100, which lets a test tell
// whether the Z text comes from pointZ or from the stack.
CObCondition Condition(int objective, int channel, int light, int planes)
{
    CObCondition c;
    c.objective = objective;
    c.filter = channel;
    c.light = light;
    // The time follows the channel, 40 for channel 1 and 80 for channel 2, so two conditions of a
    // point differ in it.
    c.detailedTime = 40 * channel;
    c.detailedgain = 2.5;
    c.pointZ = 200;
    for (int k = 0; k < planes; ++k)
        c.zStack.Add(CZStackEntry(100 + 50 * k));
    return c;
}

// A real pane in a popup parent, wired to the fixture's own document and to a double for the main
// window services. A test queues its dialog steps on the actor first and then calls ClickRow: the
// dialog opens and is answered inside that click, so checks placed after it see the final state.
// The members are destroyed in reverse order, which ends the pane before the services and the
// document it points to.
class PointInfo : public ::testing::Test {
protected:
    // The order matters: toolkit and resources come before the windows built from them, and the
    // pane gets its two pointers before Create, so that whatever it does while its window is made
    // already has them.
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        actor = std::make_unique<ModalActor>();
        // Fixed rates make the expected texts computable: X 1000 * 0.95 shows as 950.00 um and Z
        // 200 * 0.05 as 10.00 um.
        g_settings.Change([](AppSettings& s) {
            s.RATE_Z = 0.05;
            s.RATE_XY = 0.95;
            s.UNIT_EXPOSURE = 0;
        });
        ASSERT_TRUE(
            parent.CreateEx(0, AfxRegisterWndClass(0), "setting", WS_POPUP | WS_VISIBLE, 0, 0, 380, 180, nullptr, 0));
        pane.m_pMainDlg = &services;
        pane.m_pDocument = &doc;
        ASSERT_TRUE(pane.Create(IDD_SETTING_POINT_LIST, &parent));
        pane.ShowWindow(SW_SHOW);
        // Dish 0 stands for no dish. The two conditions share neither objective nor channel: index
        // 0 is objective 1 with channel 1, index 1 is objective 2 with channel 2 and five planes.
        CPointInfo p;
        p.pointX = 1000;
        p.pointY = 2000;
        p.pointDish = 0;
        p.comment = "before";
        p.conditions.Add(Condition(1, 1, 120, 1));
        p.conditions.Add(Condition(2, 2, 3, 5));
        // The same point goes in twice, so the rows look alike and a test tells them apart by
        // index alone.
        pane.InsertPoint(p);
        pane.InsertPoint(p);
        // Drops the calls recorded while the points went in; otherwise a test could find a call it
        // did not cause.
        services.Clear();
        ui::test::Flush();
    }
    // The actor goes first, then the child window before its parent, and the resources once no
    // window is left to use them. The settings are global, so they are put back for the tests that
    // follow.
    void TearDown() override
    {
        actor.reset();
        pane.DestroyWindow();
        parent.DestroyWindow();
        ui::RemoveResources(&ProgramResources());
        g_settings.Replace(saved);
    }
    // Selects the row and clicks it, as the user opens a point.
    void ClickRow(int row)
    {
        // Clears each row before one is chosen, so that a selection left by an earlier click
        // cannot count as a second selected row.
        for (int i = 0; i < pane.GetList().GetItemCount(); ++i)
            pane.GetList().SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        pane.GetList().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        CRect cell;
        // The click goes 10 pixels right and 4 down from the corner of column 1, which keeps it
        // inside the row whatever its position in the list.
        pane.GetList().GetSubItemRect(row, 1, LVIR_BOUNDS, cell);
        ui::test::Click(pane.GetList().m_hWnd, CPoint(cell.left + 10, cell.top + 4));
        ui::test::Flush();
    }

    // Initialised when the fixture is constructed, before SetUp changes the rates, so it holds the
    // settings as they were.
    AppSettings saved = *g_settings.Snapshot();
    CWnd parent;
    CExperimentDoc doc;
    PanelServicesDouble services;
    SettingPointListDlg pane;
    // Held by pointer because it is created after StartToolkit and released before the windows are
    // destroyed.
    std::unique_ptr<ModalActor> actor;
};

} // namespace

TEST_F(PointInfo, ShowsThePointsConditionsAndSwitchesBetweenThem)
{
    // The expectations sit in a callback, so a dialog that did not open would leave them
    // unchecked; the flag turns that into a failure.
    bool ran = false;
    // The control id says which dialog the steps are for: one that has IDC_INFO_Z.
    actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
        ran = true;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Text(dialog, IDC_INFO_X), "950.00 um");
        EXPECT_EQ(Text(dialog, IDC_INFO_Y), "1900.00 um");
        EXPECT_FALSE(Visible(dialog, IDC_INFO_DISH)) << "no dish line for a point without a dish";
        EXPECT_EQ(Text(dialog, IDC_COMMENT), "before");
        // The first condition: Ph on objective 1, single plane.
        EXPECT_TRUE(Visible(dialog, IDC_INFO_DIA_VALUE));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_EPI_VALUE));
        EXPECT_EQ(Text(dialog, IDC_INFO_DIA_VALUE), "120");
        // 200 * 0.05, taken from pointZ; the single plane at 100 would have given 5.00.
        EXPECT_EQ(Text(dialog, IDC_INFO_Z), "10.00 um");
        EXPECT_EQ(Text(dialog, IDC_INFO_GAIN_VALUE), "2.50");
        // Only the channels and objectives the point uses.
        EXPECT_TRUE(Visible(dialog, IDC_INFO_PH));
        EXPECT_TRUE(Visible(dialog, IDC_INFO_FL1));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_FL2));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_OBJECTIVE3));

        // FL1 exists only on objective 2: from objective 1 the shown condition stays, but the
        // choice is kept, so objective 2 then reaches the condition of both.
        auto* info = static_cast<PointInfoDlg*>(CWnd::FromHandle(dialog));
        Press(dialog, IDC_INFO_FL1);
        // ShownCondition is an index into the point's conditions. It moves when a condition
        // matches both the chosen objective and the chosen channel, and otherwise keeps its value.
        EXPECT_EQ(info->ShownCondition(), 0);
        EXPECT_EQ(Text(dialog, IDC_INFO_Z), "10.00 um");
        Press(dialog, IDC_INFO_OBJECTIVE2);
        EXPECT_EQ(info->ShownCondition(), 1);
        EXPECT_TRUE(Visible(dialog, IDC_INFO_EPI_VALUE));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_DIA_VALUE));
        // The same rule the other way round: objective 1 with FL1 matches nothing, so index 1
        // stays until Ph completes the pair of condition 0.
        Press(dialog, IDC_INFO_OBJECTIVE1);
        EXPECT_EQ(info->ShownCondition(), 1) << "no FL1 condition on objective 1";
        Press(dialog, IDC_INFO_PH);
        EXPECT_EQ(info->ShownCondition(), 0);
        // Ends the dialog, so that ClickRow can return to the test.
        Press(dialog, IDOK);
    });
    ClickRow(0);
    EXPECT_TRUE(ran);
}

// The cases share one pane and one document, so their order counts. Go and the cancelled Delete
// leave both points in place; the real Delete has to come last, because each pass clicks row 1 and
// afterwards there is just row 0.
TEST_F(PointInfo, TheAnswerIsAppliedByThePane)
{
    ui::ScopedTestAnswerer answers;
    struct Case {
        const char* name;
        int button;
        int scriptedAnswer; // 0: no question expected
        int points;
        std::vector<PanelServicesDouble::Call> calls;
    } cases[] = {
        {"Go moves there", IDC_INFO_GO, 0, 2, {{"SelectPoint", {1, TRUE}}}},
        {"Delete cancelled keeps the dialog", IDC_INFO_DELETE, IDCANCEL, 2, {}},
        {"Delete", IDC_INFO_DELETE, IDOK, 1, {{"SyncRoundRecordsWithPoints", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Clear();
        answers->Clear();
        // An answer is scripted just for the cases that raise a question, after Clear has dropped
        // what the previous case left.
        if (c.scriptedAnswer)
            answers->ScriptButton(c.scriptedAnswer);
        // The callback refers to the loop's case, so it must run within this pass; ClickRow below
        // sees to that.
        actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
            Press(dialog, c.button);
            // A cancelled question leaves the dialog open; it is closed then.
            if (c.scriptedAnswer == IDCANCEL)
                Press(dialog, IDOK);
        });
        ClickRow(1);
        {
            // The block lets go of the lists before the next pass clicks the pane again.
            auto lists = doc.Lists();
            EXPECT_EQ(lists->points.GetSize(), c.points);
        }
        const auto calls = services.Calls();
        // Each expected call must occur somewhere among the recorded ones; extra calls and their
        // order are not judged. The cancelled case lists none, so there the point count decides.
        for (const auto& expected : c.calls)
            EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected.name;
    }
}

TEST_F(PointInfo, GoAndDeleteAreOfferedOnlyWhereTheyMayBeUsed)
{
    // The wide-field view forbids Go; a point with images cannot be deleted.
    services.answers["IsWideFieldShown"] = TRUE;
    doc.statusRunning = 1;
    {
        auto lists = doc.Lists();
        CRoundInfo round;
        // One entry for each of the two points; the image goes to entry 0, which is the row
        // clicked below.
        round.points.SetSize(2);
        round.points[0].images.Add(CRoundImage());
        lists->rounds.Add(round);
    }
    bool ran = false;
    actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
        ran = true;
        EXPECT_FALSE(Visible(dialog, IDC_INFO_GO));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_DELETE));
        EXPECT_TRUE(Visible(dialog, IDC_INFO_EDIT));
        Press(dialog, IDOK);
    });
    ClickRow(0);
    EXPECT_TRUE(ran);
}

TEST_F(PointInfo, ScreenshotWithAFivePlaneStack)
{
    bool ran = false;
    actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
        ran = true;
        Press(dialog, IDC_INFO_OBJECTIVE2);
        Press(dialog, IDC_INFO_FL1);
        EXPECT_EQ(Text(dialog, IDC_INFO_Z), "10.00 um (5.00um - 15.00um, 5steps)");
        EXPECT_TRUE(Visible(dialog, IDC_INFO_EPI_VALUE));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_FL2));
        EXPECT_FALSE(Visible(dialog, IDC_INFO_OBJECTIVE3));
        const ui::test::Picture picture = ui::test::Grab(dialog);
        // The folder may not exist yet when the picture is written; an existing one is no error.
        std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
        EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/point_info.png"));
        Press(dialog, IDOK);
    });
    ClickRow(0);
    EXPECT_TRUE(ran);
}

TEST_F(PointInfo, EditedCommentIsStoredInThePoint)
{
    bool edited = false;
    // The steps are nested because the editor opens while Edit is being pressed: its steps must be
    // queued by then, and the press returns after the editor has closed, so the dialog's text can
    // be checked right after it.
    actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
        // The comment editor has Cancel, which the information dialog lacks.
        actor->Queue(IDCANCEL, [&](HWND editor) {
            edited = true;
            EXPECT_EQ(Text(editor, IDC_COMMENT), "before");
            ::SetWindowText(::GetDlgItem(editor, IDC_COMMENT), "after");
            // Lets the new text be drawn before the picture is taken.
            ui::test::Flush();
            std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
            EXPECT_TRUE(ui::test::Grab(editor).SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/point_comment.png"));
            Press(editor, IDOK);
        });
        Press(dialog, IDC_INFO_EDIT);
        EXPECT_EQ(Text(dialog, IDC_COMMENT), "after");
        Press(dialog, IDOK);
    });
    ClickRow(1);
    EXPECT_TRUE(edited);
    auto lists = doc.Lists();
    // Both points began as equal copies, so the untouched comment of point 0 shows that the edit
    // went to the clicked row.
    EXPECT_EQ(lists->points[1].comment, "after");
    EXPECT_EQ(lists->points[0].comment, "before");
}

namespace {

// Lists the colours row by row from the top left, so two controls of one size can be compared with
// ==.
std::vector<COLORREF> Pixels(HWND hwnd)
{
    const ui::test::Picture picture = ui::test::Grab(hwnd);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            pixels.push_back(picture.Pixel(x, y));
    return pixels;
}

} // namespace

// The objective radios show magnifications: the low nosepiece's second objective (20x) looks as the
// normal nosepiece's first one, its first (10x) does not.
TEST_F(PointInfo, ObjectiveFacesFollowTheNosepiece)
{
    std::vector<COLORREF> low20;
    std::vector<COLORREF> low10;
    std::vector<COLORREF> normal20;
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind);
        // Set before the click, so that the dialog opens with this nosepiece.
        doc.nosepieceType = kind;
        actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
            if (kind == 1)
                low20 = Pixels(::GetDlgItem(dialog, IDC_INFO_OBJECTIVE2));
            // The dialog opens on objective 1, so objective 2's face was read above while not
            // chosen. Moving to objective 2 leaves objective 1 not chosen either; the compared
            // pictures then differ by their faces and not by a pressed look.
            Press(dialog, IDC_INFO_FL1);
            Press(dialog, IDC_INFO_OBJECTIVE2);
            ui::test::Flush();
            (kind == 1 ? low10 : normal20) = Pixels(::GetDlgItem(dialog, IDC_INFO_OBJECTIVE1));
            Press(dialog, IDOK);
        });
        ClickRow(0);
    }
    // Two empty pictures would compare equal, so emptiness is ruled out first.
    ASSERT_FALSE(low20.empty());
    EXPECT_TRUE(low20 == normal20);
    EXPECT_FALSE(low10 == normal20);
}

// The picture buttons take the mouse where they are drawn.
TEST_F(PointInfo, PictureButtonsAnswerAClick)
{
    actor->Queue(IDC_INFO_Z, [&](HWND dialog) {
        HWND go = ::GetDlgItem(dialog, IDC_INFO_GO);
        RECT rect;
        ::GetClientRect(go, &rect);
        EXPECT_EQ(rect.right, 116);
        EXPECT_EQ(rect.bottom, 32);
        // The middle of the 116 by 32 button is (58, 16). No IDOK follows, as Go itself ends the
        // dialog.
        ui::test::Click(go, POINT{rect.right / 2, rect.bottom / 2});
    });
    ClickRow(1);
    EXPECT_EQ(services.CallsOf("SelectPoint").back().args, (std::vector<long long>{1, TRUE}));
}
