/*
 * Steps through a time-lapse schedule built from setting blocks, each with a number of rounds and
 * an interval, and turns a document's points into CSV text. ScheduleOffsets and PlanCatchUp both
 * advance through StepRoundCounter, so a fresh run and a resumed one follow the same arithmetic.
 * Both take the blocks by value because that step also writes each block's round state.
 */
#include "TimeLapseSchedule.h"

#include "NameTables.h"

#include <cstdio>

int TotalRounds(const CTimeLapseSettingArray& blocks)
{
    int total = 0;
    for (int i = 0; i < blocks.GetSize(); ++i)
        total += blocks[i].rounds;
    return total;
}

void StepRoundCounter(CTimeLapseSettingArray& blocks, int counter, std::int32_t& nextOffset)
{
    int r = counter;
    for (int i = 0; i < blocks.GetSize(); ++i) {
        CTimeLapseSetting& block = blocks[i];
        // With blocks of 3 and 2 rounds and a counter of 3, the first block is marked done, r
        // falls to 0 and the second block's interval is added. The gap before a block's first
        // round is therefore that block's own interval.
        if (r < block.rounds) {
            nextOffset += block.interval;
            block.roundState = 1;
            return;
        }
        block.roundState = 2;
        r -= block.rounds;
    }
}

std::vector<std::int32_t> ScheduleOffsets(CTimeLapseSettingArray blocks)
{
    std::vector<std::int32_t> offsets;
    const int total = TotalRounds(blocks);
    std::int32_t offset = 0;
    for (int done = 0; done < total; ++done) {
        // Stored before the step, so the list starts at 0. Three rounds at 60 and two at 10 give
        // 0, 60, 120, 130, 140.
        offsets.push_back(offset);
        StepRoundCounter(blocks, done + 1, offset);
    }
    return offsets;
}

CatchUpPlan PlanCatchUp(CTimeLapseSettingArray blocks, int counter, std::int32_t nextOffset, std::int64_t elapsed)
{
    CatchUpPlan plan;
    plan.counter = counter;
    plan.nextOffset = nextOffset;
    const int total = TotalRounds(blocks);
    // A round due exactly at `elapsed` is still run. With four rounds at 60, counter 1, next
    // offset 60 and elapsed 130, the offsets 60 and 120 are skipped and 180 stays next. The
    // counter test is needed as well, because the offset stops growing after the last round.
    while (plan.counter < total && IsRoundOverdue(plan.nextOffset, elapsed)) {
        plan.skippedOffsets.push_back(plan.nextOffset);
        ++plan.counter;
        StepRoundCounter(blocks, plan.counter, plan.nextOffset);
    }
    plan.finishes = plan.counter >= total;
    return plan;
}

std::string FormatPointsCsv(const CExperimentDoc& document)
{
    std::string text = "Point,X(um),Y(um),Z(um),Filter,Objective\n";
    auto lists = document.Lists();
    char line[512];
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        const CPointInfo& point = lists->points[i];
        for (int k = 0; k < point.conditions.GetSize(); ++k) {
            const CObCondition& condition = point.conditions[k];
            const std::string channel = document.filterSettings.GetName(condition.filter);
            const std::string objective = GetObjectiveName(condition.objective, document.nosepieceType);
            if (k == 0)
                std::snprintf(line, sizeof line, "%s,%.2lf,%.2lf,%.2lf,%s,%s\n", document.GetPointName(i, true).c_str(),
                              PulsesToMicronsXY(point.pointX), PulsesToMicronsXY(point.pointY),
                              PulsesToMicronsZ(condition.pointZ), channel.c_str(), objective.c_str());
            else
                std::snprintf(line, sizeof line, ",,,%.2lf,%s,%s\n", PulsesToMicronsZ(condition.pointZ),
                              channel.c_str(), objective.c_str());
            text += line;
        }
    }
    return text;
}
