// The setting point pane on a document: where new points go, what a started run refuses, the
// check boxes and delete images, and the point information it opens.
#include "AppMessages.h"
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
#include <vector>

namespace {

// The comment serves as the point's name, which Names() reads back. X carries the dish number
// (dish 2 gives 1002), and one condition is added so that the point is not empty.
CPointInfo Point(int dish, const std::string& comment = std::string())
{
    CPointInfo p;
    p.pointDish = dish;
    p.pointX = 1000 + dish;
    p.pointY = 2000;
    p.comment = comment;
    CObCondition c;
    c.objective = 1;
    c.filter = 1;
    c.detailedTime = 20;
    p.conditions.Add(c);
    return p;
}

// Builds a round with one entry for each point, so that index i in the round belongs to point i of
// the list. Only the entry pointWithImage gets an image; with -1 none does.
CRoundInfo RoundOf(int points, int pointWithImage)
{
    CRoundInfo round;
    for (int i = 0; i < points; ++i) {
        CRoundPoint rp;
        if (i == pointWithImage)
            rp.images.Add(CRoundImage());
        round.points.Add(rp);
    }
    return round;
}

// The pane points to doc and services and is therefore declared after them. Points are told apart
// by their comments, and list hits are sent as messages instead of mouse clicks where only the
// pane's reaction matters.
class SettingPointList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ASSERT_TRUE(
            parent.CreateEx(0, AfxRegisterWndClass(0), "setting", WS_POPUP | WS_VISIBLE, 0, 0, 380, 180, nullptr, 0));
        // The services double needs the document as well as the pane does; both get it before the
        // pane is created.
        services.settingDocument = &doc;
        pane.m_pMainDlg = &services;
        pane.m_pDocument = &doc;
        ASSERT_TRUE(pane.Create(IDD_SETTING_POINT_LIST, &parent));
        pane.ShowWindow(SW_SHOW);
        pane.OnShowPanel();
        ui::test::Flush();
    }
    void TearDown() override
    {
        pane.DestroyWindow();
        parent.DestroyWindow();
        ui::RemoveResources(&ProgramResources());
    }
    // Gives the comments in document order, so one comparison checks both which points are left
    // and where they stand.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        auto lists = doc.Lists();
        for (int i = 0; i < lists->points.GetSize(); ++i)
            names.push_back(lists->points[i].comment);
        return names;
    }
    CRect Cell(int item, int sub)
    {
        CRect rect;
        pane.GetList().GetSubItemRect(item, sub, LVIR_BOUNDS, rect);
        return rect;
    }
    void ClickCell(int item, int sub, CPoint offset)
    {
        const CRect cell = Cell(item, sub);
        ui::test::Click(pane.GetList().m_hWnd, CPoint(cell.left + offset.x, cell.top + offset.y));
        ui::test::Flush();
    }
    // What the list reports of a click on a cell's picture or check box.
    void OpenItem(int item, int subItem, bool onImage, bool onCheckBox)
    {
        // The message is sent, not posted, so the local hit lives until the pane has finished,
        // including any question it asks. Answers must be scripted before.
        CellHit hit{item, subItem, static_cast<std::uint8_t>(onImage), static_cast<std::uint8_t>(onCheckBox), 0, 0};
        pane.SendMessage(WM_TEVOK_LIST_OPEN_ITEM, reinterpret_cast<WPARAM>(pane.GetList().m_hWnd),
                         reinterpret_cast<LPARAM>(&hit));
    }
    // The delete image is in column 2, the check box in column 0; the flags tell the pane which of
    // them was hit.
    void ClickDeleteImage(int item) { OpenItem(item, 2, true, false); }
    void ClickCheckBox(int item) { OpenItem(item, 0, false, true); }
    // Puts the document in a running state with rounds already recorded. Call it after inserting
    // the points, since each round gets as many entries as there are points now. Start(2, 0) adds
    // two rounds in which point 0 has an image; Start(1, -1) adds one without images.
    void Start(int capturedRounds, int pointWithImage)
    {
        doc.statusRunning = 1;
        auto lists = doc.Lists();
        for (int r = 0; r < capturedRounds; ++r)
            lists->rounds.Add(RoundOf(lists->points.GetSize(), pointWithImage));
    }

    CWnd parent;
    CExperimentDoc doc;
    PanelServicesDouble services;
    SettingPointListDlg pane;
};

} // namespace

TEST_F(SettingPointList, PointsGoAfterTheirDishUntilRoundsAreCaptured)
{
    pane.InsertPoint(Point(2, "a"));
    pane.InsertPoint(Point(1, "b"));
    pane.InsertPoint(Point(2, "c"));
    // "b" has the lower dish and goes before "a"; "c" goes behind "a", the last point of dish 2.
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(pane.GetList().GetItemCount(), 3);
    // Index 2 is "c", the second point of dish 2, hence "2-2".
    EXPECT_EQ(doc.GetPointName(2, true), "2-2");

    // Once a round is captured, earlier indexes are what round records and image files follow:
    // a new point of a low dish goes to the end, and the first round's points keep theirs.
    Start(1, -1);
    // By its dish this point would go right after "b" and shift "a" and "c". The captured round
    // holds no image, yet its existence alone sends the point to the end.
    pane.InsertPoint(Point(1, "d"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(pane.GetList().GetItemCount(), 4);
}

TEST_F(SettingPointList, EveryChangeIsFollowedByTheMainWindowsUpdates)
{
    pane.InsertPoint(Point(0, "a"));
    // The order counts: the round records must match the new points before the selection and the
    // register state are updated.
    const std::vector<std::string> insert = {"SyncRoundRecordsWithPoints", "SelectPoint",
                                             "UpdateWideFieldRegisterState"};
    EXPECT_EQ(services.CallNames(), insert);
    EXPECT_EQ(services.CallsOf("SelectPoint").front().args, (std::vector<long long>{-1, FALSE}));

    // Drops the calls of the insert, so that only those of the replacement are compared.
    services.Clear();
    CPointInfo registered = Point(3);
    pane.ReplacePoint(0, registered);
    // Replacing leaves the number of points alone, so neither the round records nor the register
    // state are updated; the observation presets are backed up first.
    EXPECT_EQ(services.CallNames(), (std::vector<std::string>{"BackupObservationPresets", "SelectPoint"}));
    {
        auto lists = doc.Lists();
        // A registration carries no comment; the old one goes.
        EXPECT_EQ(lists->points[0].comment, "");
        EXPECT_EQ(lists->points[0].pointDish, 3);
    }

    services.Clear();
    // The list holds one point, so 5 and 1 lie past its end and -1 before it. The 1 tests the
    // bound itself.
    pane.ReplacePoint(5, registered);
    pane.DeletePoint(-1);
    pane.DeletePoint(1);
    EXPECT_TRUE(services.CallNames().empty()) << "rows out of range are ignored";

    pane.ClearPoints();
    EXPECT_EQ(Names().size(), 0u);
    EXPECT_EQ(services.CallNames(), (std::vector<std::string>{"SelectPoint", "UpdateWideFieldRegisterState"}));
}

TEST_F(SettingPointList, AHundredthPointIsNotInserted)
{
    for (int i = 0; i < 99; ++i)
        pane.InsertPoint(Point(0));
    // The first 99 inserts are accepted and leave calls behind; they are dropped so that the
    // refused one can be seen to make none.
    services.Clear();
    pane.InsertPoint(Point(0, "100th"));
    EXPECT_EQ(Names().size(), 99u);
    EXPECT_TRUE(services.CallNames().empty());
}

TEST_F(SettingPointList, WhatARunRefuses)
{
    // A run as such hides the clear button and locks the check boxes. Deleting depends on images
    // instead: a point without any stays deletable even after two captured rounds.
    struct Case {
        const char* name;
        bool started;
        int capturedRounds;
        bool clearShown;
        bool checkToggles;
        bool point0Deletable;
        bool point1Deletable;
    } cases[] = {
        {"not started", false, 0, true, true, true, true},
        {"started, nothing captured", true, 0, false, false, true, true},
        {"started, point 0 has images", true, 2, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's run is undone before points are inserted again, because captured rounds
        // change where a point goes and what may be deleted.
        doc.statusRunning = 0;
        {
            auto lists = doc.Lists();
            lists->rounds.RemoveAll();
        }
        pane.ClearPoints();
        pane.InsertPoint(Point(0, "a"));
        pane.InsertPoint(Point(0, "b"));
        // Comes after the inserts, so that the rounds have entries for both points. Point 0 gets
        // the images.
        if (c.started)
            Start(c.capturedRounds, 0);
        // The state was set on the document directly, so the pane is shown again to take it up.
        pane.OnShowPanel();
        ui::test::Flush();
        EXPECT_EQ(pane.GetDlgItem(IDC_LIST_CLEAR)->IsWindowVisible() != FALSE, c.clearShown);
        EXPECT_EQ(pane.CanDeletePoint(0) != FALSE, c.point0Deletable);
        EXPECT_EQ(pane.CanDeletePoint(1) != FALSE, c.point1Deletable);

        ClickCheckBox(0);
        auto lists = doc.Lists();
        // A new point has pointExec 1. The hit turns it to 0 before a run and leaves it at 1 once
        // the run has started.
        EXPECT_EQ(lists->points[0].pointExec, c.checkToggles ? 0 : 1);
    }
}

TEST_F(SettingPointList, TheDeleteImageAsksFirst)
{
    ui::ScopedTestAnswerer answers;
    pane.InsertPoint(Point(0, "a"));
    pane.InsertPoint(Point(0, "b"));
    ui::test::Flush();

    // The answer has to be waiting before the hit, because the question is asked while the message
    // is handled.
    answers->ScriptButton(IDCANCEL);
    ClickDeleteImage(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(answers->MessageTexts(), (std::vector<std::string>{"Delete ok?"}));

    answers->ScriptButton(IDOK);
    ClickDeleteImage(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));

    // A point with images is not offered for deletion.
    Start(1, 0);
    answers->Clear();
    ClickDeleteImage(0);
    // Not even a question: the pane refuses before asking, so no answer is scripted.
    EXPECT_TRUE(answers->MessageTexts().empty());
    EXPECT_EQ(Names().size(), 1u);
}

TEST_F(SettingPointList, ScreenshotOfThePane)
{
    g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 0; });
    doc.filterSettings.name[0] = "Ph";
    doc.filterSettings.name[1] = "GFP";
    // Two points share dish 1, so the picture shows a dish with more than one point beside dishes
    // with one.
    for (int dish : {1, 1, 2, 3}) {
        CPointInfo p = Point(dish);
        // A second condition is added, so that the rows show points with two conditions and both
        // filter names can appear.
        CObCondition fl;
        fl.objective = 2;
        fl.filter = 2;
        fl.detailedTime = 150;
        p.conditions.Add(fl);
        pane.InsertPoint(p);
    }
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(pane.m_hWnd);
    ASSERT_FALSE(picture.IsNull());
    // An existing folder is no error here, so the tests that save pictures can run in any order.
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/setting_point_list.png"));
}
