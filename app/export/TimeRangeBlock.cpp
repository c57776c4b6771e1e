/*
 * Converts between round numbers, stream blocks and start times over one snapshot of the rounds. A
 * block begins at a marked round, so block numbers come from counting marks and block edges from
 * finding the k-th mark, while times are compared with the round starts one by one. Each SetRange
 * function clamps or normalises the edited row of one side and derives the other two rows from it,
 * with the round as the link between block and time.
 */
#include "TimeRangeBlock.h"

#include "PathUtil.h"
#include "model/ExperimentDoc.h"
#include "model/PointInfo.h"

#include <algorithm>

TimeRangeRounds ReadTimeRangeRounds(const CExperimentDoc& document)
{
    TimeRangeRounds result;
    auto lists = document.Lists();
    const int count = lists->rounds.GetSize();
    result.starts.reserve(count);
    result.blockMarks.reserve(count);
    for (int i = 0; i < count; ++i) {
        result.starts.push_back(lists->rounds[i].roundStartTime);
        result.blockMarks.push_back(lists->rounds[i].streamBlock != 0);
    }
    return result;
}

bool IsStreamExperiment(const CExperimentDoc& document)
{
    auto lists = document.Lists();
    // The size tests come before the indexing here and below, so an empty list is never read.
    if (lists->timeLapseSettings.GetSize() < 1 || lists->timeLapseSettings[0].streamTime <= 0 ||
        lists->points.GetSize() > 1)
        return false;
    if (lists->points.GetSize() == 1) {
        const CPointInfo& point = lists->points[0];
        if (point.conditions.GetSize() > 1 ||
            (point.conditions.GetSize() == 1 && point.conditions[0].zStack.GetSize() > 1))
            return false;
    }
    return true;
}

int BlockCount(const TimeRangeRounds& rounds)
{
    return static_cast<int>(std::count(rounds.blockMarks.begin(), rounds.blockMarks.end(), true));
}

int BlockOfRound(const TimeRangeRounds& rounds, int round)
{
    // Clamped to keep the end iterator inside the vector. With marks on rounds 1, 4 and 7, round 5
    // gives block 2; a round before the first mark gives 0.
    const int last = std::clamp(round, 0, static_cast<int>(rounds.blockMarks.size()));
    return static_cast<int>(std::count(rounds.blockMarks.begin(), rounds.blockMarks.begin() + last, true));
}

namespace {

// The 1-based number of the k-th marked round, 0 when there are fewer marks.
int MarkedRound(const TimeRangeRounds& rounds, int k)
{
    // Raised before it is compared, so a k below 1 matches no mark and gives 0.
    int seen = 0;
    for (std::size_t i = 0; i < rounds.blockMarks.size(); ++i)
        if (rounds.blockMarks[i] && ++seen == k)
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

int FirstRoundOfBlock(const TimeRangeRounds& rounds, int block)
{
    // A block below 1 stands for the rounds before the first mark and starts at round 1, or 0
    // without rounds.
    const int round = block >= 1 ? MarkedRound(rounds, block) : std::min(1, rounds.Count());
    return round ? round : rounds.Count();
}

int LastRoundOfBlock(const TimeRangeRounds& rounds, int block)
{
    // With marks on rounds 1, 4 and 7, block 2 ends at round 6, one before the third mark.
    const int next = MarkedRound(rounds, std::max(block, 0) + 1);
    if (!next)
        return rounds.Count();
    // With round 1 marked, block 0 would end at round 0; the inner minimum lifts that to 1.
    return std::max(next - 1, std::min(1, rounds.Count()));
}

int RoundAtOrAfter(const TimeRangeRounds& rounds, std::int32_t t)
{
    // With starts 0, 60 and 120, a time of 70 gives round 3 here and round 2 in RoundAtOrBefore.
    for (int i = 0; i < rounds.Count(); ++i)
        if (rounds.starts[i] >= t)
            return i + 1;
    return rounds.Count();
}

int RoundAtOrBefore(const TimeRangeRounds& rounds, std::int32_t t)
{
    for (int i = rounds.Count() - 1; i >= 0; --i)
        if (rounds.starts[i] <= t)
            return i + 1;
    return 1;
}

// The upper limit is applied last, so a count of 0 gives 0 and not 1.
int ClampRound(int value, int count) { return std::min(std::max(value, 1), count); }

int ClampBlock(int value, int count)
{
    // Tested first, so that a count of 0 gives 0 here as well.
    if (std::max(value, 1) >= count)
        return count;
    return value < 2 ? 1 : value;
}

namespace {

std::string StartText(const TimeRangeRounds& rounds, int round)
{
    return FormatHms(round >= 1 && round <= rounds.Count() ? rounds.starts[round - 1] : 0);
}

} // namespace

TimeRangeValues InitialTimeRange(const TimeRangeRounds& rounds, bool stream)
{
    TimeRangeValues values;
    values.roundTo = rounds.Count();
    values.timeTo = StartText(rounds, rounds.Count());
    if (stream)
        values.blockTo = BlockCount(rounds);
    return values;
}

void SetRangeRound(TimeRangeValues& values, const TimeRangeRounds& rounds, RangeSide side, int round)
{
    const int clamped = ClampRound(round, rounds.Count());
    const bool from = side == RangeSide::From;
    (from ? values.roundFrom : values.roundTo) = clamped;
    (from ? values.blockFrom : values.blockTo) = BlockOfRound(rounds, clamped);
    (from ? values.timeFrom : values.timeTo) = StartText(rounds, clamped);
}

bool SetRangeBlock(TimeRangeValues& values, const TimeRangeRounds& rounds, RangeSide side, int block,
                   bool stopWhenUnchanged)
{
    const bool from = side == RangeSide::From;
    int& stored = from ? values.blockFrom : values.blockTo;
    const int old = stored;
    stored = ClampBlock(block, BlockCount(rounds));
    // Compared after clamping: typing 9 while block 3 of 3 is shown also counts as unchanged.
    if (stopWhenUnchanged && stored == old)
        return false;
    const int round = from ? FirstRoundOfBlock(rounds, stored) : LastRoundOfBlock(rounds, stored);
    (from ? values.roundFrom : values.roundTo) = round;
    (from ? values.timeFrom : values.timeTo) = StartText(rounds, round);
    return true;
}

bool SetRangeTime(TimeRangeValues& values, const TimeRangeRounds& rounds, RangeSide side, const std::string& text)
{
    const bool from = side == RangeSide::From;
    std::string& shown = from ? values.timeFrom : values.timeTo;
    if (text == shown)
        return false;
    const int seconds = ParseTimeText(text);
    shown = FormatHms(seconds);
    // The time row keeps the typed time and is not moved to the start of the round found.
    const int round = from ? RoundAtOrAfter(rounds, seconds) : RoundAtOrBefore(rounds, seconds);
    (from ? values.roundFrom : values.roundTo) = round;
    (from ? values.blockFrom : values.blockTo) = BlockOfRound(rounds, round);
    return true;
}
