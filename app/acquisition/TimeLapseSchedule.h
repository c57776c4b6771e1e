// The time-lapse schedule as plain functions: the round-counter step over the setting blocks, the
// offsets it gives, the catch-up of a resumed run, and the lines of the points CSV.
#pragma once

#include "model/ExperimentDoc.h"

#include <cstdint>
#include <string>
#include <vector>

// Rounds of all blocks together.
int TotalRounds(const CTimeLapseSettingArray& blocks);

// The step after a round: `counter` rounds are done. The block holding the next round adds its
// interval to `nextOffset` and becomes current (1); the blocks before it are done (2). Blocks of 0
// rounds are passed over as done. With every round done, all blocks are done and the offset stays.
void StepRoundCounter(CTimeLapseSettingArray& blocks, int counter, std::int32_t& nextOffset);

// Offsets from the run start at which the rounds of a fresh run start, the first at 0.
std::vector<std::int32_t> ScheduleOffsets(CTimeLapseSettingArray blocks);

// A round due at `nextOffset` is overdue once `elapsed` seconds of the run passed it.
inline bool IsRoundOverdue(std::int32_t nextOffset, std::int64_t elapsed) { return nextOffset < elapsed; }

// What a resume at `elapsed` seconds into the run does, the clock standing still: the offsets of the
// rounds recorded as skipped, and whether the schedule is then complete.
struct CatchUpPlan {
    std::vector<std::int32_t> skippedOffsets;
    int counter = 0;
    std::int32_t nextOffset = 0;
    bool finishes = false;
};
CatchUpPlan PlanCatchUp(CTimeLapseSettingArray blocks, int counter, std::int32_t nextOffset, std::int64_t elapsed);

// The points CSV of a document: the header, then per point one line per condition (the first with
// the point's label and X, Y; the others beginning ",,,"). A point without conditions has no line.
std::string FormatPointsCsv(const CExperimentDoc& document);
