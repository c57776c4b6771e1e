// The time-range block of the save and export dialogs: three rows (rounds, stream blocks, start
// times) that always describe the same round range; whichever row the user edits, the other two
// follow. Plain functions over a snapshot of the experiment's rounds, so the dialogs only move
// values between these and their controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CExperimentDoc;

// Each captured round's start (seconds since the run began) and stream-block mark, in round order.
struct TimeRangeRounds {
    std::vector<std::int32_t> starts;
    std::vector<bool> blockMarks;

    int Count() const { return static_cast<int>(starts.size()); }
};

// The snapshot, read under the document lock.
TimeRangeRounds ReadTimeRangeRounds(const CExperimentDoc& document);
// Setting blocks with a first stream time above 0, and at most one point with at most one condition
// of at most one Z-stack entry.
bool IsStreamExperiment(const CExperimentDoc& document);

// Rounds and blocks are numbered from 1.
int BlockCount(const TimeRangeRounds& rounds);
// The marked rounds among rounds 1 to `round`.
int BlockOfRound(const TimeRangeRounds& rounds, int round);
// The k-th marked round; the last round when there are fewer marks.
int FirstRoundOfBlock(const TimeRangeRounds& rounds, int block);
// The round before the (k+1)-th marked round; the last round when there is none.
int LastRoundOfBlock(const TimeRangeRounds& rounds, int block);
// The first round starting at or after t (the last round when none); the last starting at or before
// t (1 when none).
int RoundAtOrAfter(const TimeRangeRounds& rounds, std::int32_t t);
int RoundAtOrBefore(const TimeRangeRounds& rounds, std::int32_t t);

// 1 .. count (0 without rounds).
int ClampRound(int value, int count);
// As the block edits clamp: at or above the count gives the count, below 2 gives 1.
int ClampBlock(int value, int count);

enum class RangeSide { From, To };

struct TimeRangeValues {
    int roundFrom = 1;
    int roundTo = 1;
    int blockFrom = 1;
    int blockTo = 1;
    std::string timeFrom = "0:00:00";
    std::string timeTo = "0:00:00";
};

// The whole experiment: rounds 1 to the count, to-time the last round's start; with stream blocks
// the blocks 1 to the block count.
TimeRangeValues InitialTimeRange(const TimeRangeRounds& rounds, bool stream);

// A round typed or stepped on one side: clamped; that side's block and time follow.
void SetRangeRound(TimeRangeValues& values, const TimeRangeRounds& rounds, RangeSide side, int round);
// A block typed (stopWhenUnchanged) or stepped: clamped; from takes the block's first round, to its
// last, and the time follows. False when a typed block equals the one shown (nothing else moves).
bool SetRangeBlock(TimeRangeValues& values, const TimeRangeRounds& rounds, RangeSide side, int block,
                   bool stopWhenUnchanged);
// A time text typed on one side: false when the text is the one shown. Otherwise it is normalised,
// from takes the first round at or after it, to the last at or before it, and the block follows.
bool SetRangeTime(TimeRangeValues& values, const TimeRangeRounds& rounds, RangeSide side, const std::string& text);
