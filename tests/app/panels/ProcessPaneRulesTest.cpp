// What the in-process panes print of a captured round's point, which view flags a click leaves
// set, which point a viewer position names, and the planned end of a changed schedule.
#include "ProcessPaneRules.h"

#include "MainWindowServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets just the parts of a condition that the printed texts depend on here: objective, channel and
// time.
CRoundImage Image(int objective, int channel, int ms)
{
    CRoundImage image;
    image.condition.objective = objective;
    image.condition.filter = channel;
    image.condition.detailedTime = ms;
    return image;
}

CRoundPoint Entry(const std::vector<CRoundImage>& images)
{
    CRoundPoint entry;
    for (const CRoundImage& image : images)
        entry.images.Add(image);
    return entry;
}

// Channel numbers start at 1 and names at 0, so channel 3 prints as RFP.
CFilterSettings Filters()
{
    CFilterSettings filters;
    filters.name[0] = "Ph";
    filters.name[1] = "GFP";
    filters.name[2] = "RFP";
    return filters;
}

// One point per number; a non-zero one marks the point as viewed.
CPointInfoArray Points(const std::vector<int>& viewed)
{
    CPointInfoArray points;
    for (int flag : viewed) {
        CPointInfo p;
        p.selected = static_cast<BYTE>(flag);
        points.Add(p);
    }
    return points;
}

// Reads the flags back as ints, the counterpart of Points, so that a whole list can be compared at
// once.
std::vector<int> Flags(const CPointInfoArray& points)
{
    std::vector<int> flags;
    for (int i = 0; i < points.GetSize(); ++i)
        flags.push_back(points[i].selected);
    return flags;
}

} // namespace

// Repeated channels keep their first image: channel 3 shows 30ms and not the later 99ms. In the
// last case the summary names objective 2 because the first image used it, while the detail starts
// with objective 1, as its groups follow the objective numbers. Ph reads 10ms in the summary
// because that image comes before the 15ms one.
TEST(ProcessPaneRules, RoundPointTextsNameEachChannelOnceAndTheObjectives)
{
    struct Case {
        const char* name;
        std::vector<CRoundImage> images;
        const char* summary;
        const char* detail;
    } cases[] = {
        {"no images", {}, "", ""},
        {"channels out of order, one objective",
         {Image(1, 3, 30), Image(1, 1, 10), Image(1, 3, 99)},
         "(Ph 10ms) (RFP 30ms) 20x",
         "(Ph 10ms) (RFP 30ms) 20x"},
        {"a second objective",
         {Image(2, 2, 20), Image(1, 1, 10), Image(2, 1, 15)},
         "(Ph 10ms) (GFP 20ms) 40x etc",
         "(Ph 10ms) 20x, (Ph 15ms) (GFP 20ms) 40x"},
    };
    const CFilterSettings filters = Filters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CRoundPoint entry = Entry(c.images);
        EXPECT_EQ(FormatRoundPointSummary(entry, filters, 0), c.summary);
        EXPECT_EQ(FormatRoundPointDetail(entry, filters, 0), c.detail);
    }
}

// The channels view keeps exactly one point: a click moves the flag, and clicking the flagged
// point does nothing, so the view cannot become empty that way. The points view toggles and
// refuses a fifth flag. The return value tells whether the flags changed, and each false case
// expects them as they were.
TEST(ProcessPaneRules, AViewClickKeepsOnePointInChannelsViewAndAtMostFourInPointsView)
{
    struct Case {
        const char* name;
        std::vector<int> before;
        int clicked;
        int view;
        bool changed;
        std::vector<int> after;
    } cases[] = {
        {"channels: the clicked point becomes the only one", {1, 0, 1}, 1, kViewChannels, true, {0, 1, 0}},
        {"channels: a set flag stays", {1, 0, 0}, 0, kViewChannels, false, {1, 0, 0}},
        {"points: a set flag clears", {1, 1, 0}, 0, kViewPoints, true, {0, 1, 0}},
        {"points: a fourth is taken", {1, 1, 1, 0, 0}, 3, kViewPoints, true, {1, 1, 1, 1, 0}},
        {"points: a fifth is refused", {1, 1, 1, 1, 0}, 4, kViewPoints, false, {1, 1, 1, 1, 0}},
        {"an index past the list", {0, 0}, 2, kViewPoints, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointInfoArray points = Points(c.before);
        EXPECT_EQ(ClickViewFlag(points, c.clicked, c.view), c.changed);
        EXPECT_EQ(Flags(points), c.after);
    }
}

// Positions start at 1 and skip points that are not viewed. The viewed indexes are 1, 3 and 4, so
// position 2 gives index 3. Zero, a negative position and one past the third viewed point give -1.
TEST(ProcessPaneRules, AViewerPositionCountsOnlyViewedPoints)
{
    const CPointInfoArray points = Points({0, 1, 0, 1, 1});
    const struct {
        int position;
        int index;
    } cases[] = {{0, -1}, {1, 1}, {2, 3}, {3, 4}, {4, -1}, {-2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(FindViewedPoint(points, c.position), c.index);
    }
}

TEST(ProcessPaneRules, ThePlannedEndLeavesOutTheFirstRound)
{
    CTimeLapseSettingArray blocks;
    CTimeLapseSetting first;
    first.interval = 60;
    first.rounds = 10;
    CTimeLapseSetting second;
    second.interval = 600;
    second.rounds = 2;
    blocks.Add(first);
    blocks.Add(second);
    // The first round falls on the start itself, so the first block counts 9 intervals, 540, while
    // the second counts both of its own, 1200. From 1000 that makes 2740.
    EXPECT_EQ(PlannedFinishTime(1000, blocks), 1000 + 9 * 60 + 2 * 600);
    // Unlike the end time, the sum includes the first round: 10 + 2.
    EXPECT_EQ(SumScheduledRounds(blocks), 12);
    EXPECT_EQ(FormatRoundProgress(3, 12), "3 / 12");
    // 3725 seconds are 3600 + 2 * 60 + 5, and 1740 are 29 minutes. Minutes and seconds are padded
    // to two digits, hours are not.
    EXPECT_EQ(FormatElapsedProgress(3725, 1740), "1h 02m 05s / 0h 29m 00s");
}
