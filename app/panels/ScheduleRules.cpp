/*
 * Does the arithmetic of a time-lapse schedule, converting between rounds, seconds and display
 * units, and decides when a stream fits. Block lengths are the common base: the total of a
 * schedule is a sum of them, and the round count is worked back from such a total. The first block
 * is treated differently throughout, as its first round needs no waiting time.
 */
#include "ScheduleRules.h"

#include "PathUtil.h"
#include "Settings.h"

#include <algorithm>

UnitAmount ChooseCycleUnit(int intervalSeconds)
{
    // 90 stays 90 seconds, 5400 becomes 90 minutes and 7200 becomes 2 hours.
    if (intervalSeconds % 60 != 0)
        return {intervalSeconds, kUnitSeconds};
    if (intervalSeconds % 3600 == 0)
        return {intervalSeconds / 3600, kUnitHours};
    return {intervalSeconds / 60, kUnitMinutes};
}

UnitAmount ChooseTotalUnit(std::int64_t total)
{
    if (total % 60 != 0) {
        if (total <= kMaxUnitValue)
            return {total, kUnitSeconds};
        // The remainder is known to be nonzero here, so adding 1 rounds up: 100001 seconds become
        // 1667 minutes.
        if (total / 60 + 1 <= kMaxUnitValue)
            return {total / 60 + 1, kUnitMinutes};
        return {total / 3600 + 1, kUnitHours};
    }
    if (total % 3600 == 0)
        return {total / 3600, kUnitHours};
    if (total / 60 <= kMaxUnitValue)
        return {total / 60, kUnitMinutes};
    return {total / 3600 + 1, kUnitHours};
}

std::int64_t BlockSeconds(int intervalSeconds, int rounds, bool firstBlock)
{
    // Five rounds at 60 seconds last 240 seconds in the first block and 300 in a later one. The
    // cast comes before the multiplication, which therefore runs in 64 bits.
    return static_cast<std::int64_t>(firstBlock ? rounds - 1 : rounds) * intervalSeconds;
}

int RoundsFromTotal(std::int64_t totalValue, int totalMultiplier, int intervalSeconds, bool firstBlock)
{
    // An interval of 0 or less counts as 1 second, which avoids a division by zero.
    const std::int64_t interval = std::max(1, intervalSeconds);
    std::int64_t rounds = totalValue * totalMultiplier / interval;
    // Undoes the round left out by BlockSeconds: 240 seconds at 60 give 4, plus 1 makes 5. Partial
    // intervals are dropped.
    if (firstBlock)
        ++rounds;
    return static_cast<int>(std::clamp<std::int64_t>(rounds, 1, INT32_MAX));
}

bool IsStreamCycleShort(bool streamOn, int rounds, int intervalSeconds, int streamSeconds)
{
    // A 20 second stream needs a cycle of 29 seconds, so 28 is short and 29 is not. A single round
    // has no following one to collide with.
    return streamOn && rounds > 1 && intervalSeconds < streamSeconds + kStreamOverheadSeconds;
}

std::string FormatScheduleHint(bool streamOn, int streamSeconds, int estimatedRoundSeconds)
{
    int seconds = 0;
    if (streamOn)
        seconds = streamSeconds + kStreamOverheadSeconds;
    else if (estimatedRoundSeconds > 0)
        seconds = estimatedRoundSeconds;
    else
        return std::string();
    return "As soon as possible " + FormatElapsedTime(seconds, true, true) + ".";
}

std::int64_t ScheduleSecondsWithEntry(const CTimeLapseSettingArray& blocks, int blockIndex, int intervalSeconds,
                                      int rounds)
{
    std::int64_t total = 0;
    for (int i = 0; i < blocks.GetSize(); ++i)
        total += BlockSeconds(blocks[i].interval, blocks[i].rounds, i == 0);
    const bool editing = blockIndex >= 0 && blockIndex < blocks.GetSize();
    if (editing)
        total -= BlockSeconds(blocks[blockIndex].interval, blocks[blockIndex].rounds, blockIndex == 0);
    // A new entry goes behind the existing blocks, so it counts as the first block only when there
    // are none.
    const int position = editing ? blockIndex : blocks.GetSize();
    return total + BlockSeconds(intervalSeconds, rounds, position == 0);
}

std::string WaterWarningFor(bool fourCompartmentDish, std::int64_t scheduleSeconds)
{
    if (fourCompartmentDish && scheduleSeconds >= kWaterLimitSeconds)
        return kWaterWarningText;
    return std::string();
}

bool IsStreamExposure(const CObCondition& condition, int unitExposure)
{
    if (unitExposure == 0)
        return condition.detailedTime < 1000;
    return condition.expTime > 19;
}

bool CanStreamWithPresets(const CExperimentDoc& doc)
{
    if (g_settings->ADD)
        return false;
    const int channels[3] = {doc.info.usePh, doc.info.useFL1, doc.info.useFL2};
    const int objectives[3] = {doc.info.useNosepieceL, doc.info.useNosepieceM, doc.info.useNosepieceH};
    int channel = -1;
    int objective = -1;
    int channelCount = 0;
    int objectiveCount = 0;
    for (int k = 0; k < 3; ++k) {
        if (channels[k]) {
            channel = k;
            ++channelCount;
        }
        if (objectives[k]) {
            objective = k;
            ++objectiveCount;
        }
    }
    // Must come before the preset lookup: with a count of one each, both indices are set, whereas
    // without a channel or objective an index would still be -1.
    if (channelCount != 1 || objectiveCount != 1)
        return false;
    constexpr int kSettingTable = 0;
    return IsStreamExposure(doc.presets[objective][channel][kSettingTable], g_settings->UNIT_EXPOSURE);
}
