// The plan's counts that the setting panel, the confirmation window and the run share.
#include "ExperimentDoc.h"
#include "ExperimentInfo.h"
#include "PointInfo.h"

#include "PathUtil.h"

namespace {

// Frames per second a stream delivers at a resolution code.
int StreamFrameRate(int resolution)
{
    switch (resolution) {
    case 1: return 20;
    case 2: return 8;
    case 3: return 19;
    case 4: return 32;
    case 5: return 11;
    default: return 15;
    }
}

} // namespace

// A plan without points still passes, since just one point with more than one condition, or a
// condition with more than one plane, rules it out. Among the blocks, the first one's streamTime
// alone decides for the whole plan.
bool CExperimentDoc::IsStreamPlan(const CExperimentLists& lists)
{
    if (lists.timeLapseSettings.GetSize() < 1 || lists.points.GetSize() > 1)
        return false;
    if (lists.points.GetSize() == 1) {
        const CPointInfo& point = lists.points[0];
        if (point.conditions.GetSize() > 1)
            return false;
        if (point.conditions.GetSize() == 1 && point.conditions[0].zStack.GetSize() > 1)
            return false;
    }
    return lists.timeLapseSettings[0].streamTime > 0;
}

int CExperimentDoc::GetTotalRounds() const
{
    auto lists = Lists();
    const bool stream = IsStreamPlan(*lists);
    int rate = 0;
    // The rate stays 0 when the plan has no point or no condition, so such a stream plan counts 0
    // rounds in total.
    if (stream && lists->points.GetSize() > 0 && lists->points[0].conditions.GetSize() > 0)
        rate = StreamFrameRate(lists->points[0].conditions[0].resolution);
    int total = 0;
    for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i) {
        const CTimeLapseSetting& block = lists->timeLapseSettings[i];
        // In a stream plan every frame counts as a round: a block of 2 rounds with streamTime 10
        // at resolution code 1 adds 2 * 10 * 20 = 400.
        total += stream ? block.rounds * block.streamTime * rate : block.rounds;
    }
    return total;
}

std::string CExperimentDoc::GetTotalTimeText() const
{
    // A finished run shows the time it really took; until then the text gives the planned
    // duration.
    const std::int64_t seconds = statusFinish ? timeTimelapseFinish - timeTimelapseStart : GetTotalDuration();
    return FormatElapsedTime(static_cast<int>(seconds), false, true);
}

// The three arrays run in parallel: tones[i] and mixTones[i] belong to conditions[i], so a
// condition must not be added without its two tones.
void CPointInfo::AddCondition(const CObCondition& condition, const TransformParam& tone, const TransformParam& mixTone)
{
    conditions.Add(condition);
    tones.Add(tone);
    mixTones.Add(mixTone);
}

int CExperimentInfo::CountChannels() const { return (usePh != 0) + (useFL1 != 0) + (useFL2 != 0); }

int CExperimentInfo::CountObjectives() const
{
    return (useNosepieceL != 0) + (useNosepieceM != 0) + (useNosepieceH != 0);
}
