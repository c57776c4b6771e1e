// The Z focus graph: its time labels, what it plots of the rounds (including rounds that lack what
// it plots), its targets, painting while the round worker appends rounds, and a picture to look at.
#include "FocusGraphDlg.h"

#include "NameTables.h"

#include "model/ExperimentDoc.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace focus_graph;

namespace {

TEST(FocusGraphLabels, TimeAxisLabelsOfTheRunsLength)
{
    struct Case {
        const char* name;
        int total;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"30 s", 30, {"0s", "6s", "12s", "18s", "24s", "30s"}},
        {"7 h", 7 * 3600, {"0s", "1h24m0s", "2h48m0s", "4h12m0s", "5h36m0s", "7h0s"}},
        // One round: the span is 1 s, and 0s is drawn once.
        {"one round", 1, {"0s", "", "", "", "", "1s"}},
        {"5 s", 5, {"0s", "1s", "2s", "3s", "4s", "5s"}},
        {"3 s: repeats left out", 3, {"0s", "", "1s", "", "2s", "3s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeAxisLabels(c.total), c.labels);
    }
    EXPECT_EQ(ElapsedLabel(3600 + 5), "1h5s");
    EXPECT_EQ(ElapsedLabel(61), "1m1s");
}

CObCondition Condition(int objective, int channel, std::vector<int> stack, int registration, int focus)
{
    CObCondition c;
    c.objective = objective;
    c.filter = channel;
    for (int z : stack)
        c.zStack.Add(CZStackEntry(z));
    c.zstack_registration = registration;
    c.zstack_focus = focus;
    return c;
}

// A round holding `images` for one point (none: the round lacks the point).
CRoundInfo Round(int start, std::vector<CObCondition> images)
{
    CRoundInfo round;
    round.roundStartTime = start;
    if (!images.empty()) {
        CRoundPoint point;
        for (const CObCondition& c : images) {
            CRoundImage image;
            image.condition = c;
            point.images.Add(image);
        }
        round.points.Add(point);
    }
    return round;
}

TEST(FocusGraphPlot, RoundsAxisAndSkippedRounds)
{
    struct Case {
        const char* name;
        std::vector<CRoundInfo> rounds;
        int span;
        int lo;
        int hi;
        std::vector<int> inner;
        std::vector<std::pair<int, int>> samples;
    };
    const std::vector<int> stack{100, 110, 120, 130, 140};
    const Case cases[] = {
        {"a five-step stack registered in the middle",
         {Round(10, {Condition(1, 1, stack, 2, 2)}), Round(40, {Condition(1, 1, stack, 2, 4)})},
         30,
         -20,
         20,
         {-10, 0, 10},
         {{10, 0}, {40, 20}}},
        {"one round", {Round(0, {Condition(1, 1, stack, 1, 3)})}, 1, -10, 30, {0, 10, 20}, {{0, 20}}},
        {"a one-entry stack",
         {Round(0, {Condition(1, 1, {500}, 0, 0)}), Round(60, {Condition(1, 1, {500}, 0, 0)})},
         60,
         -20,
         20,
         {},
         {{0, 0}, {60, 0}}},
        {"equal first and last Z", {Round(0, {Condition(1, 1, {300, 300, 300}, 1, 2)})}, 1, -20, 20, {}, {{0, 0}}},
        {"equal start times",
         {Round(5, {Condition(1, 1, stack, 0, 0)}), Round(5, {Condition(1, 1, stack, 0, 1)})},
         1,
         0,
         40,
         {10, 20, 30},
         {{5, 0}, {5, 10}}},
        {"a round without the point, then one with an index outside its stack",
         {Round(0, {}), Round(10, {Condition(1, 1, stack, 2, 9)}), Round(20, {Condition(1, 1, stack, 2, 0)})},
         20,
         -20,
         20,
         {-10, 0, 10},
         {{20, -20}}},
        {"a registration outside the stack", {Round(0, {Condition(1, 1, stack, -1, 0)})}, 1, -20, 20, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentLists lists;
        for (const CRoundInfo& r : c.rounds)
            lists.rounds.Add(r);
        const Plot plot = BuildPlot(lists, 0, 0);
        EXPECT_EQ(plot.span, c.span);
        EXPECT_EQ(plot.lo, c.lo);
        EXPECT_EQ(plot.hi, c.hi);
        EXPECT_EQ(plot.innerTicks, c.inner);
        std::vector<std::pair<int, int>> samples;
        for (const Plot::Sample& s : plot.samples)
            samples.emplace_back(s.time, s.offset);
        EXPECT_EQ(samples, c.samples);
    }
    // An image index past the round's images, and a point index past its points.
    CExperimentLists lists;
    lists.rounds.Add(Round(0, {Condition(1, 1, stack, 2, 2)}));
    EXPECT_TRUE(BuildPlot(lists, 0, 1).samples.empty());
    EXPECT_TRUE(BuildPlot(lists, 1, 0).samples.empty());
}

TEST(FocusGraphPlot, OffsetsMapOntoTheInnerArea)
{
    EXPECT_EQ(OffsetToY(-20, -20, 20, 15, 175), 175);
    EXPECT_EQ(OffsetToY(20, -20, 20, 15, 175), 15);
    EXPECT_EQ(OffsetToY(0, -20, 20, 15, 175), 95);
}

// The toolkit and the program's templates, before any window member is made.
struct Toolkit {
    Toolkit()
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
    }
};

class FocusGraphWindow : public testing::Test, private Toolkit {
protected:
    void SetUp() override
    {
        main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0);
        dlg.m_pDocument = &doc;
    }
    void TearDown() override
    {
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
        main.DestroyWindow();
    }
    // Point 1 with objectives 1 and 3 (two conditions each), point 2 with objective 2.
    void AddPoints()
    {
        auto lists = doc.Lists();
        CPointInfo first;
        for (const auto& [objective, channel] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {3, 1}, {3, 2}})
            first.AddCondition(Condition(objective, channel, {0, 10, 20}, 1, 1), {}, {});
        CPointInfo second;
        second.AddCondition(Condition(2, 1, {0}, 0, 0), {}, {});
        lists->points.Add(first);
        lists->points.Add(second);
    }
    std::vector<std::string> Items()
    {
        std::vector<std::string> items;
        for (int i = 0; i < dlg.Targets().GetCount(); ++i) {
            CString text;
            dlg.Targets().GetLBText(i, text);
            items.push_back(std::string(text) + " = " + std::to_string(dlg.Targets().GetItemData(i)));
        }
        return items;
    }

    CWnd main;
    CExperimentDoc doc;
    CFocusGraphDlg dlg;
};

TEST_F(FocusGraphWindow, TargetsNameEachObjectiveAPointUses)
{
    AddPoints();
    ASSERT_TRUE(dlg.Create(&main));
    ASSERT_NE(dlg.Graph(), nullptr);
    CString name;
    dlg.Graph()->GetWindowText(name);
    EXPECT_EQ(std::string(name), FocusGraph::kWindowName);
    EXPECT_FALSE(dlg.IsWindowVisible());
    const std::string o1 = GetObjectiveName(1, doc.nosepieceType);
    const std::string o2 = GetObjectiveName(2, doc.nosepieceType);
    const std::string o3 = GetObjectiveName(3, doc.nosepieceType);
    EXPECT_EQ(Items(),
              (std::vector<std::string>{"Point 1 and " + o1 + " = 11", "Point 1 and " + o3 + " = 13",
                                        "Point 2 and " + o2 + " = 22"}));

    dlg.FillTargets(1, 3);
    EXPECT_EQ(dlg.Targets().GetCurSel(), 1);
    dlg.SelectTarget();
    EXPECT_EQ(dlg.Graph()->m_nPoint, 0);
    EXPECT_EQ(dlg.Graph()->m_nImage, 2);

    // A pair no condition uses: the first item is selected.
    dlg.FillTargets(2, 3);
    EXPECT_EQ(dlg.Targets().GetCurSel(), 0);

    // An item whose pair no condition uses changes nothing.
    dlg.Targets().SetItemData(0, TargetData(1, 2));
    dlg.FillTargets(2, 2);
    dlg.Targets().SetItemData(2, TargetData(2, 3));
    dlg.SelectTarget();
    EXPECT_EQ(dlg.Graph()->m_nPoint, 0);
    EXPECT_EQ(dlg.Graph()->m_nImage, 2);
}

TEST_F(FocusGraphWindow, CloseHidesTheWindow)
{
    AddPoints();
    ASSERT_TRUE(dlg.Create(&main));
    dlg.ShowWindow(SW_SHOW);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.m_hWnd != nullptr);
}

TEST_F(FocusGraphWindow, PaintsWhileTheRoundWorkerAppendsRounds)
{
    AddPoints();
    ASSERT_TRUE(dlg.Create(&main));
    dlg.ShowWindow(SW_SHOW);
    dlg.FillTargets(1, 1);
    dlg.SelectTarget();
    constexpr int kRounds = 400;
    std::atomic<bool> done{false};
    std::atomic<int> paints{0};
    std::thread worker([&] {
        // Starts once the window has painted, so that the two overlap.
        while (paints.load() == 0)
            std::this_thread::yield();
        for (int j = 0; j < kRounds; ++j) {
            auto lists = doc.Lists();
            lists->rounds.Add(Round(j * 30, {Condition(1, 1, {0, 10, 20}, 1, j % 3)}));
        }
        done = true;
    });
    while (!done) {
        dlg.Graph()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ++paints;
    }
    worker.join();
    auto lists = doc.Lists();
    EXPECT_EQ(lists->rounds.GetSize(), kRounds);
}

TEST_F(FocusGraphWindow, PictureOfThirtyRounds)
{
    AddPoints();
    {
        auto lists = doc.Lists();
        const std::vector<int> stack{-40, -20, 0, 20, 40};
        for (int j = 0; j < 30; ++j)
            lists->rounds.Add(Round(j * 600, {Condition(1, 1, stack, 2, (j / 3) % 5)}));
    }
    ASSERT_TRUE(dlg.Create(&main));
    dlg.ShowWindow(SW_SHOW);
    dlg.FillTargets(1, 1);
    dlg.SelectTarget();
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(466, 287));
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(dlg.m_hWnd);
    std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/focus_graph_30_rounds.png"));
}

} // namespace
