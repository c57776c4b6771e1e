// Where the setting point list puts a new point, which points it lets go, and what it prints of one.
#include "PointListRules.h"

#include "Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the dish is set; the other fields keep their defaults. An empty vector gives an empty list.
CPointInfoArray PointsOfDishes(const std::vector<int>& dishes)
{
    CPointInfoArray points;
    for (int dish : dishes) {
        CPointInfo p;
        p.pointDish = dish;
        points.Add(p);
    }
    return points;
}

CObCondition Condition(int objective, int channel, int ms)
{
    CObCondition c;
    c.objective = objective;
    c.filter = channel;
    c.detailedTime = ms;
    return c;
}

// One entry per number, holding that many images: {1, 0, 0} is a round of three points whose first
// has an image. The length matters too, since a point can be missing from a round that was
// captured before it was added.
CRoundInfo RoundWithImages(const std::vector<int>& imagesPerPoint)
{
    CRoundInfo round;
    for (int n : imagesPerPoint) {
        CRoundPoint rp;
        for (int k = 0; k < n; ++k)
            rp.images.Add(CRoundImage());
        round.points.Add(rp);
    }
    return round;
}

// Copies the settings when declared and puts them back at the end of the scope, also when an
// ASSERT leaves the test early. It has to be declared before the first change.
struct SettingsGuard {
    AppSettings saved = *g_settings.Snapshot();
    ~SettingsGuard() { g_settings.Replace(saved); }
};

} // namespace

// Before any capture the index is that of the first point with a higher dish, so equal dishes keep
// their order of arrival: for {1, 2, 2, 3} and a new 2 that is the 3 at index 3. Without a higher
// dish it is the list's size. Once rounds are captured it is the size whatever the dish.
TEST(PointListRules, InsertionKeepsDishOrderUntilRoundsAreCaptured)
{
    struct Case {
        const char* name;
        std::vector<int> dishes;
        int newDish;
        bool captured;
        int index;
    } cases[] = {
        {"empty list", {}, 2, false, 0},
        {"before the first higher dish", {1, 2, 2, 3}, 2, false, 3},
        {"lowest dish goes first", {1, 2}, 0, false, 0},
        {"highest dish appended", {1, 2}, 4, false, 2},
        {"no dish after no dish", {0, 0}, 0, false, 2},
        // Round records and image files follow the indexes: a point before later ones would
        // write its frames into another point's files.
        {"captured rounds append", {1, 2, 3}, 1, true, 3},
        {"captured rounds append a lower dish", {2, 3}, 0, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindPointInsertIndex(PointsOfDishes(c.dishes), c.newDish, c.captured), c.index);
    }
}

// Traced: the first 2 fills the empty list, the 1 goes in at index 0, and the second 2 finds no
// higher dish and goes to index 2. The comments then read 1, 0, 2; putting equals in front would
// have given 1, 2, 0.
TEST(PointListRules, PointsOfDishesTwoOneTwoAreListedOneTwoTwo)
{
    CPointInfoArray points;
    const int dishes[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        CPointInfo p;
        p.pointDish = dishes[i];
        p.comment = "inserted " + std::to_string(i);
        const int at = FindPointInsertIndex(points, p.pointDish, false);
        // Grows the list by an empty place and shifts from the back, so that each point is copied
        // on before its own place is overwritten.
        points.Add(CPointInfo());
        for (int k = points.GetSize() - 1; k > at; --k)
            points[k] = points[k - 1];
        points[at] = p;
    }
    ASSERT_EQ(points.GetSize(), 3);
    EXPECT_EQ(points[0].comment, "inserted 1");
    EXPECT_EQ(points[1].comment, "inserted 0");
    EXPECT_EQ(points[2].comment, "inserted 2");
}

// With 98 points the new one gets index 98 and becomes the 99th. With 99 the answer is -1 in both
// modes, for a dish that would go first as well as for one that would be appended.
TEST(PointListRules, AHundredthPointHasNoPlace)
{
    EXPECT_EQ(FindPointInsertIndex(PointsOfDishes(std::vector<int>(98, 1)), 1, false), 98);
    EXPECT_EQ(FindPointInsertIndex(PointsOfDishes(std::vector<int>(99, 1)), 0, false), -1);
    EXPECT_EQ(FindPointInsertIndex(PointsOfDishes(std::vector<int>(99, 1)), 2, true), -1);
}

TEST(PointListRules, DeletingIsRefusedOnceAPointHasImages)
{
    CExperimentLists lists;
    lists.points = PointsOfDishes({0, 0, 0, 0});
    // Point 1 has an image in the second round only; point 3 came after the first round.
    lists.rounds.Add(RoundWithImages({1, 0, 0}));
    // The first round has three entries and the second four. Row 3 is therefore refused although
    // its second round entry has no image: it lies past the end of the first round.
    lists.rounds.Add(RoundWithImages({1, 2, 0, 0}));
    struct Case {
        const char* name;
        bool started;
        bool withRounds;
        int row;
        bool deletable;
    } cases[] = {
        {"not started", false, true, 0, true},
        {"started, no round yet", true, false, 1, true},
        {"images in the first round", true, true, 0, false},
        {"images in a later round", true, true, 1, false},
        {"no image anywhere", true, true, 2, true},
        {"beyond the first round's points", true, true, 3, false},
        {"negative row", true, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that a case without rounds really has none.
        CExperimentLists probe;
        probe.points = lists.points;
        if (c.withRounds)
            probe.rounds = lists.rounds;
        EXPECT_EQ(CanDeletePointAt(probe, c.started, c.row), c.deletable);
    }
}

// The short summary takes the first condition of each channel and the objective of the very first
// condition, with "etc" when another objective is used too. The long one groups by objective. In
// the third case GFP is 50ms in the short text, from objective 1, and 70ms in the group of
// objective 3.
TEST(PointListRules, SummariesNameChannelsInOrderAndObjectives)
{
    SettingsGuard guard;
    // The expected texts print detailedTime in ms, which depends on this setting, so it is fixed
    // here.
    g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 0; });
    CFilterSettings filters;
    // Names are stored from 0 and channels count from 1: channel 1 is name[0].
    filters.name[0] = "Ph";
    filters.name[1] = "GFP";
    filters.name[2] = "RFP";

    struct Case {
        const char* name;
        std::vector<CObCondition> conditions;
        const char* summary;
        const char* perObjective;
    } cases[] = {
        {"one condition", {Condition(1, 1, 20)}, "(Ph 20ms) 20x", "(Ph 20ms) 20x"},
        {"channels in channel order",
         {Condition(2, 3, 300), Condition(2, 1, 10), Condition(2, 2, 100)},
         "(Ph 10ms) (GFP 100ms) (RFP 300ms) 40x",
         "(Ph 10ms) (GFP 100ms) (RFP 300ms) 40x"},
        {"first condition of a channel counts",
         {Condition(1, 2, 50), Condition(3, 2, 70), Condition(3, 1, 5)},
         "(Ph 5ms) (GFP 50ms) 20x etc",
         "(GFP 50ms) 20x, (Ph 5ms) (GFP 70ms) 80x"},
        {"no conditions", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointInfo p;
        for (const CObCondition& k : c.conditions)
            p.conditions.Add(k);
        EXPECT_EQ(FormatConditionSummary(p, filters, 0), c.summary);
        EXPECT_EQ(FormatObjectiveSummary(p, filters, 0), c.perObjective);
    }
}

TEST(PointListRules, ZLineShowsTheStackOfTwoOrMorePlanes)
{
    SettingsGuard guard;
    g_settings.Change([](AppSettings& s) { s.RATE_Z = 0.05; });
    CObCondition c;
    c.pointZ = 200;
    // 200 * 0.05, with no planes at all.
    EXPECT_EQ(FormatConditionZ(c), "10.00 um");
    c.zStack.Add(CZStackEntry(100));
    // A single plane at 100 adds no range and does not replace pointZ.
    EXPECT_EQ(FormatConditionZ(c), "10.00 um");
    for (int z : {150, 200, 250, 300})
        c.zStack.Add(CZStackEntry(z));
    // The four added planes make five. The range runs from the first, 100 * 0.05 = 5.00, to the
    // last, 300 * 0.05 = 15.00.
    EXPECT_EQ(FormatConditionZ(c), "10.00 um (5.00um - 15.00um, 5steps)");
}
