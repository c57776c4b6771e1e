// The edits that fit a loaded plan to the stand: channels without the fibre illumination, wells.
#include "PlanEdits.h"

#include "model/ExperimentDoc.h"

#include <gtest/gtest.h>

namespace {

// A point with conditions of the given channels; each tone is named after its channel so that the
// parallel lists can be followed.
CPointInfo Point(std::vector<int> channels, int dish = 0)
{
    CPointInfo point;
    point.pointDish = dish;
    for (int channel : channels) {
        CObCondition condition;
        condition.filter = channel;
        TransformParam tone;
        tone.name = "tone" + std::to_string(channel);
        TransformParam mix;
        mix.name = "mix" + std::to_string(channel);
        // One call adds to the conditions, tones and mix tones at the same index. An edit that
        // removes a condition has to remove that index from all three, or the names no longer
        // match the channel.
        point.AddCondition(condition, tone, mix);
    }
    return point;
}

TEST(PlanEdits, WithoutFibreIlluminationOnlyPhStays)
{
    for (const bool mounted : {true, false}) {
        SCOPED_TRACE(mounted ? "mounted" : "not mounted");
        CExperimentDoc doc;
        doc.info.usePh = doc.info.useFL1 = doc.info.useFL2 = 1;
        {
            // The lists are held only inside this block and let go before the edit works on the
            // same document.
            auto lists = doc.Lists();
            lists->points.Add(Point({2, 1, 3}));
            lists->points.Add(Point({2, 3}));
            lists->points.Add(Point({1}));
        }
        DropUnavailableChannels(doc, mounted);
        auto lists = doc.Lists();
        // With the illumination mounted the edit must leave everything alone: three points and
        // three channels.
        if (mounted) {
            EXPECT_EQ(lists->points.GetSize(), 3);
            EXPECT_EQ(doc.info.CountChannels(), 3);
            continue;
        }
        EXPECT_EQ(doc.info.usePh, 1);
        EXPECT_EQ(doc.info.CountChannels(), 1);
        // From {2, 1, 3}, {2, 3} and {1} the middle point loses all its conditions and is dropped.
        // The other two keep channel 1 alone, once from the middle of a list and once untouched.
        ASSERT_EQ(lists->points.GetSize(), 2) << "the point with FL channels only is gone";
        for (int i = 0; i < 2; ++i) {
            const CPointInfo& p = lists->points[i];
            ASSERT_EQ(p.conditions.GetSize(), 1);
            ASSERT_EQ(p.tones.GetSize(), 1);
            ASSERT_EQ(p.mixTones.GetSize(), 1);
            EXPECT_EQ(p.conditions[0].filter, 1);
            // In the first point channel 1 stood between two others, so a tone list cut at the
            // wrong index would leave tone2 or tone3 here.
            EXPECT_EQ(p.tones[0].name, "tone1");
            EXPECT_EQ(p.mixTones[0].name, "mix1");
        }
    }
}

TEST(PlanEdits, WellsFollowTheDish)
{
    // With four wells the numbers 1 to 4 are valid, so 1 and 4 stay while 0, 5 and -1 become 1. A
    // single dish uses 0 for each point, whatever was loaded.
    const struct {
        bool fourWell;
        std::vector<int> before;
        std::vector<int> after;
    } cases[] = {
        {true, {0, 1, 4, 5, -1}, {1, 1, 4, 1, 1}},
        {false, {0, 1, 4, 5}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fourWell ? "four wells" : "single dish");
        CExperimentDoc doc;
        {
            // Filled in a block of its own, so the lists are released before NormaliseWells takes
            // the document.
            auto lists = doc.Lists();
            for (int dish : c.before)
                lists->points.Add(Point({1}, dish));
        }
        NormaliseWells(doc, c.fourWell);
        auto lists = doc.Lists();
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(lists->points[static_cast<int>(i)].pointDish, c.after[i]) << "point " << i;
    }
}

} // namespace
