/*
 * Checks the rules that keep the three forms of a time range, by round, by block and by clock
 * time, in step when one of them is edited. The edit tests start from one table of ten rounds,
 * apply a single change and compare all six values, so a row that should not have moved is noticed
 * too. Rounds and blocks count from 1, while the vectors behind them count from 0. The last test
 * reads such a table from a document and checks when an experiment counts as a stream.
 */
#include "TimeRangeBlock.h"

#include "model/ExperimentDoc.h"
#include "model/PointInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

// Ten rounds 1000 s apart in three stream blocks: rounds 1-3, 4-7 and 8-10.
TimeRangeRounds ThreeBlocks()
{
    TimeRangeRounds rounds;
    for (int i = 0; i < 10; ++i) {
        // Starts run from 0 to 9000 s, so the whole range ends at 2:30:00.
        rounds.starts.push_back(1000 * i);
        // A mark stands on the first round of a block: indexes 0, 3 and 7 are rounds 1, 4 and 8.
        rounds.blockMarks.push_back(i == 0 || i == 3 || i == 7);
    }
    return rounds;
}

// The tuple holds references into v, so one made from a temporary is valid only within the same
// expression, as in the comparisons below.
auto Tie(const TimeRangeValues& v)
{
    return std::tie(v.roundFrom, v.roundTo, v.blockFrom, v.blockTo, v.timeFrom, v.timeTo);
}

} // namespace

TEST(TimeRangeBlock, BlocksOfRounds)
{
    const TimeRangeRounds rounds = ThreeBlocks();
    EXPECT_EQ(BlockCount(rounds), 3);
    // Indexed by round - 1, as rounds count from 1.
    const int blockOf[] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3};
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(BlockOfRound(rounds, r), blockOf[r - 1]) << "round " << r;

    struct Case {
        int block, first, last;
    };
    // Past the last block both ends are the last round.
    for (const Case c : {Case{1, 1, 3}, Case{2, 4, 7}, Case{3, 8, 10}, Case{4, 10, 10}}) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(FirstRoundOfBlock(rounds, c.block), c.first);
        EXPECT_EQ(LastRoundOfBlock(rounds, c.block), c.last);
    }
}

// Values are held between 1 and the count, but a count of 0 wins over the lower limit: 5 of 0
// gives 0, not 1.
TEST(TimeRangeBlock, Clamps)
{
    struct Case {
        int value, count, round, block;
    };
    for (const Case c : {Case{0, 10, 1, 1}, Case{-3, 10, 1, 1}, Case{11, 10, 10, 10}, Case{5, 10, 5, 5},
                         Case{1, 3, 1, 1}, Case{3, 3, 3, 3}, Case{7, 3, 3, 3}, Case{5, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.count);
        EXPECT_EQ(ClampRound(c.value, c.count), c.round);
        EXPECT_EQ(ClampBlock(c.value, c.count), c.block);
    }
}

TEST(TimeRangeBlock, EditedRowMovesTheOtherTwo)
{
    const TimeRangeRounds rounds = ThreeBlocks();
    const TimeRangeValues start = InitialTimeRange(rounds, true);
    // Stops here if the start values are off, because each case below is worked out from them.
    ASSERT_EQ(Tie(start), Tie(TimeRangeValues{1, 10, 1, 3, "0:00:00", "2:30:00"}));

    using Edit = std::function<bool(TimeRangeValues&)>;
    struct Case {
        const char* name;
        Edit edit;
        // The expected return value of the edit, which tells whether the other rows were moved.
        bool changed;
        TimeRangeValues expected;
    };
    // SetRangeRound's outcome is not used, so the wrapper returns true and `changed` carries no
    // information for these cases. The side and number are captured by value because the returned
    // function outlives this call.
    const auto round = [&](RangeSide side, int r) {
        return [&rounds, side, r](TimeRangeValues& v) {
            SetRangeRound(v, rounds, side, r);
            return true;
        };
    };
    // `typed` separates text entry from stepping: typing the block already shown reports no
    // change, while stepping to it moves the round again.
    const auto block = [&](RangeSide side, int b, bool typed) {
        return [&rounds, side, b, typed](TimeRangeValues& v) { return SetRangeBlock(v, rounds, side, b, typed); };
    };
    // Digits fill up from the seconds, so "1:5" is 15 s and "12345" is 1:23:45. A start time picks
    // the first round at or after it: 5025 s lies past round 6 at 5000 s and gives round 7. An end
    // time picks the last round at or before it: 3600 s gives round 4 at 3000 s. Text without
    // digits counts as 0.
    const auto time = [&](RangeSide side, const char* text) {
        return [&rounds, side, text](TimeRangeValues& v) { return SetRangeTime(v, rounds, side, text); };
    };
    // A round's time is its start. Round 5 starts at 4000 s, or 1:06:40, and lies in block 2. An
    // end block goes to its last round: block 2 ends with round 7 at 6000 s, or 1:40:00. A start
    // block goes to its first round, and 9 is clamped to block 3, which starts with round 8 at
    // 7000 s, or 1:56:40.
    const Case cases[] = {
        {"round from 0 gives 1", round(RangeSide::From, 0), true, {1, 10, 1, 3, "0:00:00", "2:30:00"}},
        {"round from 5", round(RangeSide::From, 5), true, {5, 10, 2, 3, "1:06:40", "2:30:00"}},
        {"round to past the count", round(RangeSide::To, 99), true, {1, 10, 1, 3, "0:00:00", "2:30:00"}},
        {"round to 3", round(RangeSide::To, 3), true, {1, 3, 1, 1, "0:00:00", "0:33:20"}},
        {"block to 2 ends before the third block",
         block(RangeSide::To, 2, true),
         true,
         {1, 7, 1, 2, "0:00:00", "1:40:00"}},
        {"block from 2 starts the second block",
         block(RangeSide::From, 2, true),
         true,
         {4, 10, 2, 3, "0:50:00", "2:30:00"}},
        {"the same block typed again moves nothing",
         block(RangeSide::To, 3, true),
         false,
         {1, 10, 1, 3, "0:00:00", "2:30:00"}},
        {"block from 0 stores 1 and moves nothing",
         block(RangeSide::From, 0, true),
         false,
         {1, 10, 1, 3, "0:00:00", "2:30:00"}},
        {"a stepped block always moves the round",
         block(RangeSide::To, 3, false),
         true,
         {1, 10, 1, 3, "0:00:00", "2:30:00"}},
        {"block from past the count", block(RangeSide::From, 9, true), true, {8, 10, 3, 3, "1:56:40", "2:30:00"}},
        {"12345 is 1:23:45", time(RangeSide::From, "12345"), true, {7, 10, 2, 3, "1:23:45", "2:30:00"}},
        {"typed digits are seconds first", time(RangeSide::From, "1:5"), true, {2, 10, 1, 3, "0:00:15", "2:30:00"}},
        {"time to between rounds", time(RangeSide::To, "1:00:00"), true, {1, 4, 1, 2, "0:00:00", "1:00:00"}},
        {"time from after the last round",
         time(RangeSide::From, "9:00:00"),
         true,
         {10, 10, 3, 3, "9:00:00", "2:30:00"}},
        {"time without digits", time(RangeSide::To, "abc"), true, {1, 1, 1, 1, "0:00:00", "0:00:00"}},
        {"an unchanged text moves nothing", time(RangeSide::To, "2:30:00"), false, {1, 10, 1, 3, "0:00:00", "2:30:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a new copy, so the cases do not build on each other.
        TimeRangeValues values = start;
        EXPECT_EQ(c.edit(values), c.changed);
        EXPECT_EQ(Tie(values), Tie(c.expected));
    }
}

// With no rounds the range runs from 1 to 0, so its end lies before its start. A typed 4 is
// clamped to the count of 0, and the time stays at zero.
TEST(TimeRangeBlock, WithoutRoundsTheRangeIsEmpty)
{
    const TimeRangeRounds none;
    const TimeRangeValues values = InitialTimeRange(none, false);
    EXPECT_EQ(Tie(values), Tie(TimeRangeValues{1, 0, 1, 1, "0:00:00", "0:00:00"}));
    TimeRangeValues typed = values;
    SetRangeRound(typed, none, RangeSide::To, 4);
    EXPECT_EQ(typed.roundTo, 0);
    EXPECT_EQ(typed.timeTo, "0:00:00");
}

TEST(TimeRangeBlock, StreamExperimentAndSnapshot)
{
    // The inner block drops the access to the lists before the same document is read through
    // ReadTimeRangeRounds.
    CExperimentDoc doc;
    {
        auto lists = doc.Lists();
        CTimeLapseSetting setting;
        setting.streamTime = 5;
        lists->timeLapseSettings.Add(setting);
        for (int i = 0; i < 3; ++i) {
            CRoundInfo r;
            r.roundStartTime = 7 * i;
            // The middle round carries no mark, so it belongs to the block that round 1 began.
            r.streamBlock = i != 1;
            lists->rounds.Add(r);
        }
    }
    const TimeRangeRounds rounds = ReadTimeRangeRounds(doc);
    EXPECT_EQ(rounds.starts, (std::vector<std::int32_t>{0, 7, 14}));
    EXPECT_EQ(rounds.blockMarks, (std::vector<bool>{true, false, true}));

    struct Case {
        const char* name;
        std::function<void(CExperimentLists&)> change;
        bool stream;
    };
    // A stream needs a stream time other than 0 and no more than one point with one plane. A
    // second point or a Z stack of two planes rules it out, while a document without points still
    // counts.
    const Case cases[] = {
        {"no point", [](CExperimentLists&) {}, true},
        {"no stream time", [](CExperimentLists& l) { l.timeLapseSettings[0].streamTime = 0; }, false},
        {"one point, one plane",
         [](CExperimentLists& l) {
             CPointInfo p;
             p.conditions.Add(CObCondition{});
             l.points.Add(p);
         },
         true},
        {"two points",
         [](CExperimentLists& l) {
             l.points.Add(CPointInfo{});
             l.points.Add(CPointInfo{});
         },
         false},
        {"two planes",
         [](CExperimentLists& l) {
             CPointInfo p;
             CObCondition c;
             c.zStack.SetSize(2);
             p.conditions.Add(c);
             l.points.Add(p);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the time-lapse settings are copied, so the answer cannot depend on rounds, and a
        // change does not reach the next case.
        CExperimentDoc copy;
        {
            auto from = doc.Lists();
            auto to = copy.Lists();
            to->timeLapseSettings = from->timeLapseSettings;
            c.change(*to);
        }
        EXPECT_EQ(IsStreamExperiment(copy), c.stream);
    }
}
