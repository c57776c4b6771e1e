// The schedule of a time-lapse as plain functions: the round-counter step, the offsets of a run, the
// catch-up of a resume and the points CSV.
#include "TimeLapseSchedule.h"

#include "NameTables.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Blocks of (interval, rounds); a fresh run makes the first current.
CTimeLapseSettingArray Blocks(std::initializer_list<std::pair<int, int>> blocks)
{
    // The braces become an array whose order is the order of the run, so the tests can write a
    // schedule the way it is read: 600 s three times, then 3600 s twice.
    CTimeLapseSettingArray array;
    for (const auto& [interval, rounds] : blocks) {
        CTimeLapseSetting block;
        block.interval = interval;
        block.rounds = rounds;
        // The size is read before Add, so the first block sees 0 and becomes current with state 1,
        // and the later ones start at 0. Adding the block first would leave the run without a
        // current block.
        block.roundState = array.GetSize() == 0 ? 1 : 0;
        array.Add(block);
    }
    return array;
}

// Reduces the blocks to their round states so that a case can compare them all at once. In the
// expected values 0 is a block still to come, 1 the current one and 2 a finished one.
std::vector<int> States(const CTimeLapseSettingArray& blocks)
{
    std::vector<int> states;
    for (int i = 0; i < blocks.GetSize(); ++i)
        states.push_back(blocks[i].roundState);
    return states;
}

// The counter is the number of rounds already done and the offset is that of the last of them. The
// step finds the block holding the next round, adds its interval to the offset and moves the
// states along.
TEST(TimeLapseScheduleTest, RoundCounterStepAddsTheIntervalOfTheBlockHoldingTheNextRound)
{
    struct Case {
        const char* name;
        CTimeLapseSettingArray blocks;
        int counter;
        std::int32_t offsetBefore;
        std::int32_t offsetAfter;
        std::vector<int> states;
    };
    // With 3 rounds at 600 s and 2 at 3600 s, counter 3 means the first block is used up: round 4
    // lies in the second block, so 1200 + 3600 = 4800 and the states become 2, 1. At counter 5 no
    // round is left, so the offset stays at 8400 and both blocks read 2.
    const Case cases[] = {
        {"inside the first block", Blocks({{600, 3}, {3600, 2}}), 1, 0, 600, {1, 0}},
        {"into the second block", Blocks({{600, 3}, {3600, 2}}), 3, 1200, 4800, {2, 1}},
        {"last round done", Blocks({{600, 3}, {3600, 2}}), 5, 8400, 8400, {2, 2}},
        {"a block of 0 rounds is passed over", Blocks({{600, 1}, {60, 0}, {30, 2}}), 1, 0, 30, {2, 2, 1}},
        {"a trailing block of 0 rounds is done with the run", Blocks({{600, 2}, {60, 0}}), 2, 600, 600, {2, 2}},
        {"one block of one round", Blocks({{600, 1}}), 1, 0, 0, {2}},
    };
    // Each case is copied because the step writes the round states into its blocks, and the table
    // is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t offset = c.offsetBefore;
        StepRoundCounter(c.blocks, c.counter, offset);
        EXPECT_EQ(offset, c.offsetAfter);
        EXPECT_EQ(States(c.blocks), c.states);
    }
}

// The first round is due at 0 and adds no interval; each later round adds the interval of its own
// block to the offset before it. The list therefore has as many entries as the schedule has
// rounds, and is empty for none.
TEST(TimeLapseScheduleTest, OffsetsAdvanceFromTheScheduleNotFromTheBlocksStart)
{
    struct Case {
        const char* name;
        CTimeLapseSettingArray blocks;
        std::vector<std::int32_t> offsets;
    };
    // In the empty-middle case the third block starts at 60 + 10 = 70: the 600 s of the block
    // without rounds are not waited for.
    const Case cases[] = {
        {"two blocks", Blocks({{600, 3}, {3600, 2}}), {0, 600, 1200, 4800, 8400}},
        {"empty middle block", Blocks({{60, 2}, {600, 0}, {10, 2}}), {0, 60, 70, 80}},
        {"one round", Blocks({{600, 1}}), {0}},
        {"no rounds", Blocks({{600, 0}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScheduleOffsets(c.blocks), c.offsets);
    }
}

// Round n of this schedule is due at (n - 1) * 600 s, so round 4 is due at 1800 and round 10, the
// last, at 5400.
TEST(TimeLapseScheduleTest, CatchUpSkipsEveryRoundWhoseTimePassed)
{
    // A 10-minute schedule of 10 rounds paused after round 3 (next round due at 1800 s).
    struct Case {
        const char* name;
        std::int64_t elapsed;
        std::vector<std::int32_t> skipped;
        std::int32_t nextOffset;
        bool finishes;
    };
    // A round is skipped when its time is strictly before the elapsed time. At 1200 + 2100 = 3300
    // s the rounds at 1800, 2400 and 3000 have passed and 3600 comes next. Once the whole schedule
    // has passed, the next offset stays on the last round's 5400 and the plan reports the finish.
    const Case cases[] = {
        {"next round still ahead", 1500, {}, 1800, false},
        {"due exactly now is not overdue", 1800, {}, 1800, false},
        {"35 minutes after round 3", 1200 + 35 * 60, {1800, 2400, 3000}, 3600, false},
        {"the whole schedule passed", 100000, {1800, 2400, 3000, 3600, 4200, 4800, 5400}, 5400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeLapseSettingArray blocks = Blocks({{600, 10}});
        const CatchUpPlan plan = PlanCatchUp(blocks, 3, 1800, c.elapsed);
        EXPECT_EQ(plan.skippedOffsets, c.skipped);
        // Skipped rounds count as done, so the counter goes from 3 to 6 after three of them, and
        // to 10 when all seven remaining rounds were missed.
        EXPECT_EQ(plan.counter, 3 + static_cast<int>(c.skipped.size()));
        EXPECT_EQ(plan.nextOffset, c.nextOffset);
        EXPECT_EQ(plan.finishes, c.finishes);
    }
}

// A point's position and number stand on the line of its first condition and are left blank on the
// lines that follow. The number is the place in the list, so the third point is still 3 although
// the second wrote nothing.
TEST(TimeLapseScheduleTest, PointsCsvHasOneLinePerConditionAndNoneForAPointWithout)
{
    CExperimentDoc document;
    document.filterSettings.name[0] = "Ph";
    document.filterSettings.name[1] = "GFP";
    document.filterSettings.name[2] = "RFP";
    // Filter numbers start at 1 while the name table starts at 0: filter 1 gives name[0], "Ph".
    auto condition = [](int filter, int objective, int z) {
        CObCondition c;
        c.filter = filter;
        c.objective = objective;
        c.pointZ = z;
        return c;
    };
    {
        auto lists = document.Lists();
        CPointInfo first;
        first.pointX = 1000;
        first.pointY = 2000;
        first.conditions.Add(condition(1, 1, 300));
        first.conditions.Add(condition(2, 2, 400));
        lists->points.Add(first);
        lists->points.Add(CPointInfo()); // no conditions: no line
        CPointInfo third;
        third.pointX = 5;
        third.pointY = 7;
        third.conditions.Add(condition(3, 3, 0));
        lists->points.Add(third);
    }
    // The expected text uses the same conversion and naming functions as the program, so this pins
    // the layout of the lines and not the conversion factors.
    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "Point,X(um),Y(um),Z(um),Filter,Objective\n"
                  "1,%.2lf,%.2lf,%.2lf,Ph,%s\n"
                  ",,,%.2lf,GFP,%s\n"
                  "3,%.2lf,%.2lf,%.2lf,RFP,%s\n",
                  PulsesToMicronsXY(1000), PulsesToMicronsXY(2000), PulsesToMicronsZ(300),
                  GetObjectiveName(1, 0).c_str(), PulsesToMicronsZ(400), GetObjectiveName(2, 0).c_str(),
                  PulsesToMicronsXY(5), PulsesToMicronsXY(7), PulsesToMicronsZ(0), GetObjectiveName(3, 0).c_str());
    EXPECT_EQ(FormatPointsCsv(document), expected);
}

} // namespace
