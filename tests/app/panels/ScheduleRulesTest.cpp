// The schedule editor's units, rounds, stream cycle check, hint and 72-hour warning.
#include "ScheduleRules.h"

#include "Settings.h"

#include <gtest/gtest.h>

namespace {

// Checks the arithmetic of the schedule editor: units, rounds, shortest stream cycle and total
// length, and whether a stream is possible at all. Most tests walk a table of cases through one
// rule function, and Blocks builds the schedule that a new or edited block is added to. Intervals
// and totals are in seconds. The last test changes the global settings and restores them through a
// guard.
CTimeLapseSettingArray Blocks(std::initializer_list<std::pair<int, int>> intervalAndRounds)
{
    CTimeLapseSettingArray blocks;
    for (const auto& [interval, rounds] : intervalAndRounds) {
        CTimeLapseSetting b;
        b.interval = interval;
        b.rounds = rounds;
        blocks.Add(b);
    }
    return blocks;
}

} // namespace

TEST(ScheduleRules, CycleIsShownInTheLargestWholeUnit)
{
    // A unit is used when it divides the interval evenly: 5400 s is 1.5 hours and so becomes 90
    // minutes, while 61 s stays in seconds.
    struct Case {
        int interval;
        UnitAmount shown;
    } cases[] = {
        {61, {61, kUnitSeconds}}, {600, {10, kUnitMinutes}}, {5400, {90, kUnitMinutes}},
        {7200, {2, kUnitHours}},  {1, {1, kUnitSeconds}},    {3600, {1, kUnitHours}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(ChooseCycleUnit(c.interval), c.shown);
    }
}

TEST(ScheduleRules, TotalFitsTheEditRoundingUp)
{
    // The edit takes at most 99999. A total of 100000 s is too long for seconds and becomes 1666.7
    // minutes, rounded up to 1667. In the same way 6000060 s would be 100001 minutes and moves on
    // to hours.
    struct Case {
        std::int64_t total;
        UnitAmount shown;
    } cases[] = {
        {0, {0, kUnitHours}},
        {99999, {99999, kUnitSeconds}},
        {100000, {1667, kUnitMinutes}},
        {3600, {1, kUnitHours}},
        {5400, {90, kUnitMinutes}},
        {5999940, {99999, kUnitMinutes}},
        {6000060, {1667, kUnitHours}},
        // Not a multiple of 60, and too many minutes for the edit.
        {6000061, {1667, kUnitHours}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(ChooseTotalUnit(c.total), c.shown);
    }
}

TEST(ScheduleRules, RoundsOfATotal)
{
    // The first block has a round at time 0, so one hour of 10-minute cycles holds 6 + 1 = 7
    // rounds, and a later block 6. The result is at least 1, even for a total of 0.
    struct Case {
        const char* name;
        std::int64_t value;
        int multiplier;
        int interval;
        bool first;
        int rounds;
    } cases[] = {
        {"first block: 1 hour of 10 minutes", 1, kUnitHours, 600, true, 7},
        {"later block: 1 hour of 10 minutes", 1, kUnitHours, 600, false, 6},
        {"total below one cycle, later block", 5, kUnitMinutes, 600, false, 1},
        {"total 0, later block", 0, kUnitSeconds, 60, false, 1},
        {"total 0, first block", 0, kUnitSeconds, 60, true, 1},
        {"largest total in hours", 99999, kUnitHours, 1, false, 359996400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoundsFromTotal(c.value, c.multiplier, c.interval, c.first), c.rounds);
    }
}

TEST(ScheduleRules, StreamCycleMustLeaveNineSecondsBeyondTheStream)
{
    struct Case {
        bool streamOn;
        int rounds;
        int interval;
        bool shortCycle;
    } cases[] = {
        {true, 3, 10, true}, {true, 3, 13, true},  {true, 3, 14, false},
        {true, 1, 1, false}, {false, 3, 1, false}, {true, 2, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamOn << " " << c.rounds << " " << c.interval);
        // The stream lasts 5 s, so 5 + 9 = 14 s is the shortest cycle allowed and 13 is too short.
        // A single round has no following cycle to collide with, and passes with any interval
        // listed.
        EXPECT_EQ(IsStreamCycleShort(c.streamOn, c.rounds, c.interval, 5), c.shortCycle);
    }
}

TEST(ScheduleRules, HintNamesTheShortestCycle)
{
    // With a stream the hint shows 5 + 9 = 14 s and ignores the 300; without one it shows the last
    // argument, and 0 gives no hint.
    EXPECT_EQ(FormatScheduleHint(true, 5, 300), "As soon as possible 0h 00m 14s.");
    EXPECT_EQ(FormatScheduleHint(false, 5, 3725), "As soon as possible 1h 02m 05s.");
    EXPECT_EQ(FormatScheduleHint(false, 5, 0), "");
}

TEST(ScheduleRules, WaterWarningFromSeventyTwoHours)
{
    // 24 h first block (25 rounds of 1 h), then 47 h.
    const CTimeLapseSettingArray blocks = Blocks({{3600, 25}, {3600, 47}});
    // Index -1 adds a new block to the existing 24 + 47 = 71 hours; another index replaces that
    // block. With 26 rounds the first block lasts 25 hours, which makes exactly 72, and the limit
    // itself already warns.
    struct Case {
        const char* name;
        bool fourCompartments;
        int blockIndex;
        int interval;
        int rounds;
        std::int64_t total;
        bool warned;
    } cases[] = {
        {"new block reaching 72 h", true, -1, 3600, 1, 72 * 3600, true},
        {"new block short of 72 h", true, -1, 3599, 1, 72 * 3600 - 1, false},
        {"single dish never warns", false, -1, 3600, 10, 81 * 3600, false},
        {"edited first block keeps its first-round rule", true, 0, 3600, 26, 72 * 3600, true},
        {"edited later block replaces its old length", true, 1, 3600, 46, 70 * 3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t total = ScheduleSecondsWithEntry(blocks, c.blockIndex, c.interval, c.rounds);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(WaterWarningFor(c.fourCompartments, total), c.warned ? kWaterWarningText : "");
    }
    // In an empty schedule the new block is the first one, so 7 rounds span 6 x 600 s.
    EXPECT_EQ(ScheduleSecondsWithEntry(CTimeLapseSettingArray(), -1, 600, 7), 3600);
}

// Argument 0 judges detailedTime, where 999 passes and 1000 doesn't. Argument 1 judges expTime the
// other way round: 20 passes and 19 doesn't. The values are paired so that reading the wrong field
// fails.
TEST(ScheduleRules, StreamNeedsAShortExposure)
{
    CObCondition c;
    c.detailedTime = 999;
    c.expTime = 19;
    EXPECT_TRUE(IsStreamExposure(c, 0));
    EXPECT_FALSE(IsStreamExposure(c, 1));
    c.detailedTime = 1000;
    c.expTime = 20;
    EXPECT_FALSE(IsStreamExposure(c, 0));
    EXPECT_TRUE(IsStreamExposure(c, 1));
}

TEST(ScheduleRules, StreamWithPresetsNeedsOneChannelOneObjectiveAndAShortExposure)
{
    // Copies the settings when it is created, before the loop changes them, and restores them on
    // leaving the test by any path.
    struct SettingsGuard {
        AppSettings saved = *g_settings.Snapshot();
        ~SettingsGuard() { g_settings.Replace(saved); }
    } guard;
    struct Case {
        const char* name;
        int zStackAdd;
        int channels[3];
        int objectives[3];
        int presetMs;
        bool stream;
    } cases[] = {
        {"one FL1 preset of 500 ms on objective 2", 0, {0, 1, 0}, {0, 1, 0}, 500, true},
        {"exposure of a second", 0, {0, 1, 0}, {0, 1, 0}, 1000, false},
        {"two channels", 0, {1, 1, 0}, {0, 1, 0}, 500, false},
        {"two objectives", 0, {0, 1, 0}, {1, 1, 0}, 500, false},
        {"no channel", 0, {0, 0, 0}, {0, 1, 0}, 500, false},
        {"Z-stack additions on", 1, {0, 1, 0}, {0, 1, 0}, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.Change([&](AppSettings& s) {
            s.ADD = c.zStackAdd;
            s.UNIT_EXPOSURE = 0;
        });
        CExperimentDoc doc;
        doc.info.usePh = c.channels[0];
        doc.info.useFL1 = c.channels[1];
        doc.info.useFL2 = c.channels[2];
        doc.info.useNosepieceL = c.objectives[0];
        doc.info.useNosepieceM = c.objectives[1];
        doc.info.useNosepieceH = c.objectives[2];
        for (auto& objective : doc.presets)
            for (auto& channel : objective)
                for (auto& table : channel)
                    table.detailedTime = 2000;
        // Only the setting table's preset of the used objective and channel decides.
        doc.presets[1][1][0].detailedTime = c.presetMs;
        EXPECT_EQ(CanStreamWithPresets(doc), c.stream);
    }
}
