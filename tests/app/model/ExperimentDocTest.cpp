/*
 * Checks an experiment document: defaults, schedule times, round lookup, move kinds, duration
 * estimates, ratios, names, file deletion and locking. A test builds its own document, usually
 * fills the shared lists through a Lists() access in a short block, and then calls the operation.
 * Expected times are worked out by hand, with the exposure part taken from GetExposureEstimateMs.
 * Tests that depend on g_settings change it for the whole process and so hold a SettingsGuard.
 */
#include "ExperimentDoc.h"

#include "NameTables.h"
#include "Settings.h"
#include "TestSandbox.h"

#include "ui/DialogService.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <concepts>
#include <type_traits>
#include <utility>
#include <vector>
#include <thread>

using tevok::test::FileExists;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// The single condition keeps its defaults apart from the Z-stack, whose order matters: {10, 20,
// 15} gives one step up, then one down.
CPointInfo PointAt(int x, int y, int dish, std::initializer_list<int> zs)
{
    CPointInfo p;
    p.pointX = x;
    p.pointY = y;
    p.pointDish = dish;
    CObCondition c;
    for (int z : zs)
        c.zStack.Add(CZStackEntry(z));
    p.conditions.Add(c);
    return p;
}

// Copies the settings when declared and puts them back on leaving the scope, also after a failed
// ASSERT. Declare it before the first g_settings.Change, or the changed values get restored.
struct SettingsGuard {
    AppSettings saved = *g_settings.Snapshot();
    ~SettingsGuard() { g_settings.Replace(saved); }
};

} // namespace

TEST(ExperimentDoc, DefaultPresetsAreTheMiddleLevelPresets)
{
    CExperimentDoc doc;
    const CObCondition& fl1 = doc.presets[1][1][0];
    EXPECT_EQ(fl1.expTime, 20);
    EXPECT_EQ(fl1.detailedTime, 750);
    EXPECT_EQ(fl1.light, 3);
    EXPECT_EQ(fl1.resolution, 4);
    EXPECT_EQ(fl1.gain, 0);
    EXPECT_EQ(fl1.detailedgain, 1.0);
    const CObCondition& ph = doc.presets[0][0][1];
    EXPECT_EQ(ph.expTime, 35);
    EXPECT_EQ(ph.detailedTime, 5);
    EXPECT_EQ(ph.light, 150);
    EXPECT_EQ(doc.levelPresets[2][0][2].light, 100);
    EXPECT_EQ(doc.presetLevel[2][2][1], 1);
    EXPECT_EQ(doc.afCondition.detailedTime, 25);
    EXPECT_EQ(doc.afBinCondition.detailedTime, 5);
    EXPECT_EQ(doc.ccdModel, 8);
}

TEST(ExperimentDoc, ScheduleDurationAndNewRun)
{
    win::ScopedClock clock(std::make_shared<win::ManualClock>());
    CExperimentDoc doc;
    EXPECT_EQ(doc.GetTotalDuration(), 0);
    doc.StartNewTimeLapse();
    EXPECT_EQ(doc.timeTimelapseFinish, doc.timeTimelapseStart);

    CTimeLapseSetting a, b;
    // The first round starts at once, so the first block counts one interval less than its rounds:
    // 600 x (3 - 1) + 3600 x 2 = 8400, not 9000.
    a.interval = 600;
    a.rounds = 3;
    b.interval = 3600;
    b.rounds = 2;
    b.roundState = 2;
    {
        auto lists = doc.Lists();
        lists->timeLapseSettings.Add(a);
        lists->timeLapseSettings.Add(b);
    }
    EXPECT_EQ(doc.GetTotalDuration(), 8400);

    {
        auto lists = doc.Lists();
        lists->rounds.Add(CRoundInfo());
        lists->marks.Add(CMarkInfo());
        lists->points.Add(CPointInfo());
    }
    // A new run drops rounds and marks but keeps points and schedule. It clears the abort flag,
    // leaves blur correction alone and resets the block states to 1 and 0.
    doc.statusAbort = 1;
    doc.statusBlurCorrection = 1;
    doc.StartNewTimeLapse();
    auto lists = doc.Lists();
    EXPECT_TRUE(lists->rounds.IsEmpty());
    EXPECT_TRUE(lists->marks.IsEmpty());
    EXPECT_EQ(lists->points.GetSize(), 1);
    EXPECT_EQ(doc.statusRunning, 1);
    EXPECT_EQ(doc.statusAbort, 0);
    EXPECT_EQ(doc.statusBlurCorrection, 1);
    EXPECT_EQ(doc.timeTimelapseFinish - doc.timeTimelapseStart, 8400);
    EXPECT_EQ(lists->timeLapseSettings[0].roundState, 1);
    EXPECT_EQ(lists->timeLapseSettings[1].roundState, 0);
}

// Both searches return round numbers counted from 1, not indexes. With starts at 0, 100 and 200,
// time 101 gives 3 forward and 199 gives 2 backward; times outside end at the nearest round. An
// empty list gives 0 forward but 1 backward, so 1 does not prove that a round exists.
TEST(ExperimentDoc, RoundSearchByStartTime)
{
    CExperimentDoc doc;
    EXPECT_EQ(doc.FindRoundAtOrAfter(5), 0);
    EXPECT_EQ(doc.FindRoundAtOrBefore(5), 1);
    for (int t : {0, 100, 200}) {
        CRoundInfo r;
        r.roundStartTime = t;
        doc.AppendRound(r);
    }
    EXPECT_EQ(doc.FindRoundAtOrAfter(100), 2);
    EXPECT_EQ(doc.FindRoundAtOrAfter(101), 3);
    EXPECT_EQ(doc.FindRoundAtOrAfter(500), 3);
    EXPECT_EQ(doc.FindRoundAtOrBefore(199), 2);
    EXPECT_EQ(doc.FindRoundAtOrBefore(-1), 1);
}

// Kind 0 is an upward Z step at the same place, 1 a downward step or an ordinary move, 2 a move
// with repositioning on the divided dish. Reposition 1 gives 2 when the compartment changes, as
// from point 0 (dish 1) to point 1 (dish 2), but not between points 1 and 2. Reposition 2 gives it
// for a downward Z step as well.
TEST(ExperimentDoc, MoveKindFollowsPositionZDishAndRepositionSetting)
{
    SettingsGuard guard;
    const struct {
        const char* name;
        int dishType;
        int reposition;
        int p, c, z;
        int kind;
    } cases[] = {
        {"first, plain dish", 0, 2, 0, 0, 0, 1},
        {"first, divided dish", 1, 1, 0, 0, 0, 2},
        {"first, divided dish without reposition", 1, 0, 0, 0, 0, 1},
        {"Z up at the same place", 0, 0, 0, 0, 1, 0},
        {"Z down at the same place", 0, 0, 0, 0, 2, 1},
        {"Z down on the divided dish, reposition 2", 1, 2, 0, 0, 2, 2},
        {"other compartment, reposition 1", 1, 1, 1, 0, 0, 2},
        {"same compartment, other place", 1, 1, 2, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.Change([&](AppSettings& s) { s.REPOSITION_TLS = c.reposition; });
        CExperimentDoc doc;
        doc.dishType = c.dishType;
        {
            auto lists = doc.Lists();
            lists->points.Add(PointAt(100, 100, 1, {10, 20, 15}));
            lists->points.Add(PointAt(500, 100, 2, {0}));
            lists->points.Add(PointAt(900, 100, 2, {0}));
        }
        EXPECT_EQ(doc.GetMoveKind(c.p, c.c, c.z), c.kind);
    }
}

// Each condition's own Z-stack is walked; the sums below are worked out step by step with the
// moves, channel changes and Z times of the estimate (E is the exposure estimate of every image).
TEST(ExperimentDoc, RoundEstimateWalksEachConditionsOwnZStack)
{
    SettingsGuard guard;
    g_settings.Change([](AppSettings& s) {
        // With sequence 0 a plane is taken in each condition that has it before the next plane
        // starts, so the first case runs (A,0), (B,0), (A,1), (A,2).
        s.ZSTACK_SEQUENCE = 0;
        s.UNIT_EXPOSURE = 0;
    });
    const int e = GetExposureEstimateMs(CObCondition().expTime);
    auto condition = [](int filter, std::initializer_list<int> zs) {
        CObCondition c;
        c.filter = filter;
        for (int z : zs)
            c.zStack.Add(CZStackEntry(z));
        return c;
    };
    // The read-out counts for images of filter 2 and not of filter 3, hence three times, then
    // once. The division cuts off and the longer cases add one second: if e were 100, the first
    // would be (5700 + 400 + 900 + 1000) / 1000 + 1 = 9.
    const struct {
        const char* name;
        std::vector<CObCondition> conditions;
        int seconds;
    } cases[] = {
        // (A,0) 1400, (B,0) 1400, (A,1) 1900, (A,2) 1000; read-out 3 x 300.
        {"first condition has more planes",
         {condition(2, {0, 10, 20}), condition(3, {0})},
         (5700 + 4 * e + 900 + 1000) / 1000 + 1},
        // (A,0) 2020 (Z down from the round's last plane), (B,0) 1400, (B,1) 1000, (B,2) 1000; read-out 1 x 300.
        {"second condition has more planes",
         {condition(2, {0}), condition(3, {0, 10, 20})},
         (5420 + 4 * e + 300 + 1000) / 1000 + 1},
        {"one image only", {condition(2, {0})}, (300 + e + 1000) / 1000},
        {"no condition", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        CPointInfo point;
        point.pointX = point.pointY = 100;
        for (const CObCondition& x : c.conditions)
            point.conditions.Add(x);
        {
            auto lists = doc.Lists();
            lists->points.Add(point);
        }
        EXPECT_EQ(doc.EstimateRoundSeconds(), c.seconds);
    }
}

// An empty document and a point switched off by pointExec 0 both give 0. The last estimate runs
// while this thread still holds the lists.
TEST(ExperimentDoc, RoundEstimateIsZeroWithoutExecutedPoints)
{
    CExperimentDoc doc;
    EXPECT_EQ(doc.EstimateRoundSeconds(), 0);
    CPointInfo point = PointAt(10, 10, 0, {0});
    point.pointExec = 0;
    auto lists = doc.Lists();
    lists->points.Add(point);
    EXPECT_EQ(doc.EstimateRoundSeconds(), 0);
}

TEST(ExperimentDoc, StepEstimateAddsDishAndObjectiveChangesAndMovesThePreviousStep)
{
    SettingsGuard guard;
    g_settings.Change([](AppSettings& s) {
        s.REPOSITION_TLS = 1;
        s.REPOSITION_COUNT = 2;
    });
    CExperimentDoc doc;
    doc.dishType = 1;
    CPointInfo a = PointAt(100, 100, 1, {0});
    CPointInfo b = PointAt(1100, 100, 2, {0});
    b.conditions[0].objective = 2;
    {
        auto lists = doc.Lists();
        lists->points.Add(a);
        lists->points.Add(b);
    }
    const int e = GetExposureEstimateMs(CObCondition().expTime);
    // These name the previous step. The call overwrites them with the step just estimated, so a
    // caller can walk through a round without updating them itself.
    int p = 0, k = 0, z = 0;
    // Other dish with reposition: w = 500 x 2 + 1000; the X move of 1000 gives 3000, the objective
    // change 1600; the larger of them plus 500 as the objective moves too, plus 300 for a Ph image.
    EXPECT_EQ(doc.EstimateStepMs(1, 0, 0, p, k, z), 3800 + e);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(z, 0);
}

// Channels 6 means both FL means, 2 only FL1. Direction 1 gives 200 / 100 = 2.0 and direction 0
// gives 0.5; a zero in either mean gives 0.0. The start value 9.0 shows which entries were left
// alone.
TEST(ExperimentDoc, RatiosFollowTheDirectionAndOnlyBothChannels)
{
    const struct {
        const char* name;
        int channels;
        int direction;
        double ratios[3];
    } cases[] = {
        {"FL2 / FL1", 6, 1, {2.0, 0.0, 0.0}},
        {"FL1 / FL2", 6, 0, {0.5, 0.0, 0.0}},
        {"FL1 only keeps the ratios", 2, 1, {9.0, 9.0, 9.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CExperimentDoc doc;
        doc.ratioRequest.channels = c.channels;
        {
            auto lists = doc.Lists();
            // Both means, FL1 zero, FL2 zero.
            for (auto [fl1, fl2] : {std::pair{100, 200}, std::pair{0, 50}, std::pair{70, 0}}) {
                CRatioValue v;
                v.fl1Mean = static_cast<std::uint16_t>(fl1);
                v.fl2Mean = static_cast<std::uint16_t>(fl2);
                v.ratio = 9.0;
                lists->ratioValues.Add(v);
            }
        }
        doc.ComputeRatios(c.direction);
        EXPECT_EQ(doc.ratioDirection, c.direction);
        auto lists = doc.Lists();
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(lists->ratioValues[i].ratio, c.ratios[i]) << i;
    }
}

// The names are relative: a folder called after the file title, a backslash, then title, number
// and magnification. The directory of filePath is dropped, and blur images add _blur to folder and
// name.
TEST(ExperimentDoc, ImageBaseNamesUseTheFileTitleAndMagnification)
{
    CExperimentDoc doc;
    CObCondition c;
    doc.info.filePath = "cells.cex";
    EXPECT_EQ(doc.GetImageBaseName(1, c), "cells\\cells_1_20");
    doc.info.filePath = "/data/cells.cex";
    c.objective = 1;
    EXPECT_EQ(doc.GetBlurImageBaseName(3, c), "cells_blur\\cells_blur_3_20");
}

// Coordinates outside their range move to the nearest limit, for example y 7000 to 6290. The
// second condition's resolution 2 is lowered to the third's 0, which raises one message; the
// answerer catches it so that no dialog waits for a user.
TEST(ExperimentDoc, AddPointClampsAndEvensOutResolutions)
{
    ui::ScopedTestAnswerer answerer;
    CExperimentDoc doc;
    CPointInfo p = PointAt(-5, 7000, 0, {12000});
    p.pointZ = 12000;
    p.conditions[0].pointZ = -20000;
    CObCondition big;
    big.resolution = 2;
    CObCondition small;
    small.resolution = 0;
    small.filter = 2;
    p.conditions.Add(big);
    p.conditions.Add(small);
    const int n = doc.AddPoint(p);
    EXPECT_EQ(n, 0);
    auto lists = doc.Lists();
    const CPointInfo& added = lists->points[0];
    EXPECT_EQ(added.pointX, 0);
    EXPECT_EQ(added.pointY, 6290);
    EXPECT_EQ(added.pointZ, 9000);
    EXPECT_EQ(added.conditions[0].pointZ, -16000);
    EXPECT_EQ(added.conditions[0].zStack[0].zstack, 9000);
    EXPECT_EQ(added.conditions[1].resolution, 0);
    EXPECT_EQ(p.conditions[1].resolution, 0) << "the caller's point is adjusted too";
    ASSERT_EQ(answerer->MessageTexts().size(), 1u);
    EXPECT_EQ(answerer->MessageTexts()[0],
              "Resolution was changed (" + GetResolutionName(2) + " -> " + GetResolutionName(0) +
                  ").\nPlease Resetting Point 1 of " + GetObjectiveName(1, -1) + "-" + GetFilterName(1) + ".");

    doc.dishType = 1;
    CPointInfo deep = PointAt(10, 10, 2, {12000});
    deep.pointZ = 12000;
    doc.AddPoint(deep);
    EXPECT_EQ(lists->points[1].pointZ, 12000) << "the divided dish keeps its Z";
}

// Points of dish 1 or 2 are numbered within their dish, so the third entry is 2-2. Points of dish
// 0 take their place in the whole list, which makes the fourth entry 4, not 1.
TEST(ExperimentDoc, PointNamesCountWithinTheirDish)
{
    CExperimentDoc doc;
    {
        auto lists = doc.Lists();
        for (int dish : {2, 1, 2, 0, 0})
            lists->points.Add(PointAt(0, 0, dish, {0}));
    }
    const char* withDish[] = {"2-1", "1-1", "2-2", "4", "5"};
    const char* without[] = {"1", "1", "2", "4", "5"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(doc.GetPointName(i, true), withDish[i]);
        EXPECT_EQ(doc.GetPointName(i, false), without[i]);
    }
    EXPECT_EQ(doc.GetPointName(5, true), "");
}

// Either slash is accepted, while a leading slash, a drive letter or a path part that is just two
// dots is refused. A refusal also empties the output, so no old path is left in it.
TEST(ExperimentDoc, StoredNamesResolveOnlyInsideTheExperimentFolder)
{
    CExperimentDoc doc;
    doc.info.filePath = "/data/run/cells.cex";
    const struct {
        const char* stored;
        const char* path;
    } cases[] = {
        {"cells\\cells_1_20.ics", "/data/run/cells/cells_1_20.ics"},
        {"cells/a..b.ics", "/data/run/cells/a..b.ics"},
        {"..\\..\\x", nullptr},
        {"cells\\..\\..\\x", nullptr},
        {"..", nullptr},
        {"\\etc\\passwd", nullptr},
        {"/etc/passwd", nullptr},
        {"C:\\data\\x.ics", nullptr},
        {"c:x.ics", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string path = "unchanged";
        EXPECT_EQ(doc.ResolveStoredName(c.stored, path), c.path != nullptr);
        EXPECT_EQ(path, c.path ? c.path : "");
    }
}

// No round is recorded, yet the image set must go: cells_1_20 is the name GetImageBaseName gives
// for number 1 and a default condition. Other files in the folder stay.
TEST(ExperimentDoc, DeletingAnExperimentRemovesItsFilesAndImageSets)
{
    const std::string folder = SandboxDir() + "/delete/";
    CExperimentDoc doc;
    doc.info.filePath = folder + "cells.cex";
    {
        auto lists = doc.Lists();
        lists->points.Add(PointAt(0, 0, 0, {0}));
    }
    const std::vector<std::string> files = {"cells.cex", "cells/cells.csv", "cells/cells_points.csv",
                                            "cells/cells_1_20.ics", "cells/cells_1_20.ids"};
    for (const std::string& f : files)
        WriteFileText(folder + f, "x");
    WriteFileText(folder + "keep.txt", "x");
    doc.DeleteExperimentFiles();
    for (const std::string& f : files)
        EXPECT_FALSE(FileExists(folder + f)) << f;
    EXPECT_TRUE(FileExists(folder + "keep.txt"));
}

// The lists are reached only through a named access that holds the lock: it can be neither kept
// beyond its scope (copied, moved) nor used as a temporary whose lock ends with the statement.
template <typename Access>
concept ListsThroughTemporary = requires(Access&& a)
{
    // This must not compile for an rvalue, or doc.Lists()->rounds could hand out a reference that
    // outlives the lock.
    std::move(a)->rounds;
};
static_assert(!std::is_copy_constructible_v<CListsAccess<CExperimentLists>>);
static_assert(!std::is_move_constructible_v<CListsAccess<CExperimentLists>>);
static_assert(!ListsThroughTemporary<CListsAccess<CExperimentLists>>);
static_assert(!ListsThroughTemporary<CListsAccess<const CExperimentLists>>);

TEST(ExperimentDoc, AListsAccessHoldsTheDocumentLockWhileItLives)
{
    CExperimentDoc doc;
    // The attempt needs another thread, because the thread that holds the lock may enter again and
    // would succeed.
    auto triedElsewhere = [&] {
        bool got = false;
        std::thread other([&] { got = static_cast<bool>(doc.TryLists()); });
        other.join();
        return got;
    };
    {
        const CExperimentDoc& reader = doc;
        auto lists = reader.Lists();
        EXPECT_FALSE(triedElsewhere());
        EXPECT_EQ(doc.GetTotalDuration(), 0) << "the holder may call the document's own operations";
    }
    EXPECT_TRUE(triedElsewhere());
}

// Each appended round has 20 points, so another count seen by the reading thread would mean a
// round caught half copied. The loop saves at least once even if the worker finishes first.
TEST(ExperimentDoc, RoundsAppendedByAWorkerCanBeSavedMeanwhile)
{
    CExperimentDoc doc;
    doc.info.filePath = SandboxDir() + "/concurrent/run.cex";
    WriteFileText(doc.info.filePath, "");
    CRoundInfo round;
    round.points.SetSize(20);
    for (CRoundPoint& p : round.points)
        p.images.SetSize(3);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            doc.AppendRound(round);
            doc.currentRound = i + 1;
        }
        done = true;
    });
    int saves = 0;
    while (!done || saves == 0) {
        EXPECT_EQ(doc.SaveExperiment(doc.info.filePath, 1), 1);
        {
            auto lists = doc.Lists();
            for (const CRoundInfo& r : lists->rounds)
                ASSERT_EQ(r.points.GetSize(), 20);
        }
        ++saves;
    }
    worker.join();
    auto lists = doc.Lists();
    EXPECT_EQ(lists->rounds.GetSize(), 300);
}
