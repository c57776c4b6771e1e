// The rules of the schedule editor that need no window: the units a block's cycle and total are
// shown in, the rounds a total gives, the short stream cycle, the hint and the 72-hour warning.
#pragma once

#include "ExperimentDoc.h"

#include <cstdint>
#include <string>

// Multipliers of the unit lists: seconds, minutes, hours.
constexpr int kUnitSeconds = 1;
constexpr int kUnitMinutes = 60;
constexpr int kUnitHours = 3600;
// Largest value the cycle and total edits take.
constexpr std::int64_t kMaxUnitValue = 99999;
// A stream round needs this many seconds beyond its stream time.
constexpr int kStreamOverheadSeconds = 9;
// On the four-compartment dish the barrier water lasts this long.
constexpr std::int64_t kWaterLimitSeconds = 72 * 3600;
inline constexpr const char* kWaterWarningText = "The water may overflow from the barrier by inputting 72 or more.";

struct UnitAmount {
    std::int64_t value;
    int multiplier;
    bool operator==(const UnitAmount&) const = default;
};

// The cycle in the largest unit that divides it.
UnitAmount ChooseCycleUnit(int intervalSeconds);
// The total in a unit whose value fits the edit, rounded up where it does not divide.
UnitAmount ChooseTotalUnit(std::int64_t totalSeconds);
// Seconds of a block: the first block's first round starts at once.
std::int64_t BlockSeconds(int intervalSeconds, int rounds, bool firstBlock);
// Rounds of a total given in a unit, at least 1.
int RoundsFromTotal(std::int64_t totalValue, int totalMultiplier, int intervalSeconds, bool firstBlock);
// A stream block of several rounds whose cycle leaves no room for the stream.
bool IsStreamCycleShort(bool streamOn, int rounds, int intervalSeconds, int streamSeconds);
// "As soon as possible ..." with the shortest cycle, or empty when it is not known.
std::string FormatScheduleHint(bool streamOn, int streamSeconds, int estimatedRoundSeconds);
// The schedule's length with the edited block (index, or -1 for a new one at the end) replaced
// by the entry's interval and rounds.
std::int64_t ScheduleSecondsWithEntry(const CTimeLapseSettingArray& blocks, int blockIndex, int intervalSeconds,
                                      int rounds);
// The warning of the four-compartment dish for a schedule of that length, or empty.
std::string WaterWarningFor(bool fourCompartmentDish, std::int64_t scheduleSeconds);
// An exposure short enough for a stream (milliseconds below 1000, or a fast exposure step).
bool IsStreamExposure(const CObCondition& condition, int unitExposure);
// A stream with the document's setting presets: no Z-stack additions, exactly one channel and one
// objective in use, and that preset's exposure short enough.
bool CanStreamWithPresets(const CExperimentDoc& doc);
