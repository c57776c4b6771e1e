/*
 * Turns a time-range choice into one flag per captured round. SelectExportRounds copies the
 * rounds, marks and stimulation times it needs, sets flags by the chosen range, and then clears
 * those of skipped rounds and of rounds that fail the point filter. The later steps only clear
 * flags, so thinning and spans are counted over all rounds, before filtering. FindNearestRound
 * ties a stimulation time to a round.
 */
#include "ExportRounds.h"

#include "Settings.h"
#include "model/ExperimentDoc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// `points` stays empty unless a point filter was requested, which spares copying the image
// records.
struct RoundCopy {
    bool skip = false;
    std::int32_t elapsed = 0;
    CRoundPointArray points;
};

// The span is cut at both ends: with 10 rounds, centre 8 and span 5 flag 3 to 9. A centre outside
// the rounds flags whatever part of its span lies inside. Overlapping spans simply merge.
void FlagAround(std::vector<unsigned>& flags, int centre, int span)
{
    const int count = static_cast<int>(flags.size());
    const int from = std::max(0, centre - span);
    const int to = std::min(count - 1, centre + span);
    for (int i = from; i <= to; ++i)
        flags[static_cast<std::size_t>(i)] = 1;
}

// Without a specific objective, one executed point in the list is enough. With objective 1 to 3,
// each listed point must be executed and have an image, so leaving the loop early keeps the count
// short and the round fails. The list must not be empty, as 0 would equal 0; the caller's pointArg
// > 0 ensures that.
bool PointsQualify(const CRoundPointArray& points, const std::vector<int>& list, int objective)
{
    const bool anyObjective = objective < 1 || objective > 3;
    std::size_t qualified = 0;
    for (int index : list) {
        // A negative index would read before the list: it ends the visit like one past its end.
        if (index < 0 || index >= points.GetSize())
            break;
        const CRoundPoint& point = points[index];
        if (!point.pointExec)
            continue;
        if (anyObjective)
            return true;
        if (point.FindImage(objective, -1))
            ++qualified;
    }
    return qualified == list.size();
}

} // namespace

int FindNearestRound(const std::vector<std::int32_t>& elapsed, std::int64_t target)
{
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < elapsed.size(); ++i) {
        const std::int64_t d = std::llabs(elapsed[i] - target);
        if (d == 0)
            return static_cast<int>(i);
        // Stopping at the first growth relies on ascending times. For 0, 60, 120 and target 80 the
        // distances are 80, 20, 40, so index 1 is returned.
        if (d > best)
            return static_cast<int>(i) - 1;
        best = d;
    }
    return static_cast<int>(elapsed.size()) - 1;
}

ExportRoundRequest ExportRoundRequestFromSettings()
{
    // Both values come from one snapshot, so a settings change in between cannot mix old and new.
    const auto settings = g_settings.Snapshot();
    ExportRoundRequest request;
    request.neighbors = settings->NEIGHBORS;
    request.concatenate = settings->CONCATENATE;
    return request;
}

int SelectExportRounds(const CExperimentDoc& document, std::vector<unsigned>& flags, const ExportRoundRequest& request)
{
    std::vector<RoundCopy> rounds;
    std::vector<int> markRounds;
    std::vector<std::int64_t> stimulationTimes;
    {
        auto lists = document.Lists();
        rounds.reserve(static_cast<std::size_t>(lists->rounds.GetSize()));
        const bool filterPoints = request.pointArg > 0;
        for (const CRoundInfo& round : lists->rounds) {
            RoundCopy copy;
            copy.skip = round.roundSkip != 0;
            copy.elapsed = round.roundStartTime;
            if (filterPoints)
                copy.points = round.points;
            rounds.push_back(std::move(copy));
        }
        for (const CMarkInfo& mark : lists->marks)
            markRounds.push_back(mark.round);
        for (const CStimulationInfo& stimulation : lists->stimulations)
            stimulationTimes.push_back(stimulation.time);
    }

    const int count = static_cast<int>(rounds.size());
    if (count == 0)
        return 0;
    flags.assign(static_cast<std::size_t>(count), 0);
    // At least 1, since 0 would keep the loop below from advancing and divide by zero in the input
    // range.
    const int everyN = std::max(1, request.everyN);

    switch (request.range) {
    case kExportAll:
        for (int i = 0; i < count; i += everyN)
            flags[static_cast<std::size_t>(i)] = 1;
        break;
    case kExportOneShot:
        if (request.currentRound < 0 || request.currentRound >= count)
            return 0;
        flags[static_cast<std::size_t>(request.currentRound)] = 1;
        break;
    case kExportNeighbors:
        if (request.currentRound < 0 || request.currentRound >= count)
            return 0;
        FlagAround(flags, request.currentRound, request.neighbors);
        break;
    case kExportMarks: {
        // Mark rounds are 1-based, the flags 0-based.
        for (int round : markRounds)
            FlagAround(flags, round - 1, request.concatenate);
        std::vector<std::int32_t> elapsed;
        for (const RoundCopy& round : rounds)
            elapsed.push_back(round.elapsed);
        for (std::int64_t time : stimulationTimes) {
            // Moves the stimulation time onto the rounds' scale: 300 after the start, with a first
            // round at 10, gives 310. The early return on zero rounds makes front() valid here.
            const std::int64_t target = time - document.timeTimelapseStart + rounds.front().elapsed;
            FlagAround(flags, FindNearestRound(elapsed, target), request.concatenate);
        }
        break;
    }
    case kExportInputRange: {
        if (request.lastRound < request.firstRound)
            return 0;
        // Counts the rounds inside the range, so thinning starts at firstRound: 4 to 10 with every
        // third gives rounds 4, 7 and 10.
        int k = 0;
        for (int n = 1; n <= count; ++n) {
            if (n < request.firstRound || n > request.lastRound)
                continue;
            if (k % everyN == 0)
                flags[static_cast<std::size_t>(n - 1)] = 1;
            ++k;
        }
        break;
    }
    default: break;
    }

    // Runs after the thinning, so a skipped round is dropped and not replaced by its neighbour.
    for (int i = 0; i < count; ++i)
        if (rounds[static_cast<std::size_t>(i)].skip)
            flags[static_cast<std::size_t>(i)] = 0;

    if (request.pointArg > 0) {
        std::vector<int> list;
        if (request.pointList)
            list.assign(request.pointList, request.pointList + std::min(request.pointArg, kExportMaxPoints));
        else
            list.push_back(request.pointArg - 1);
        for (int i = 0; i < count; ++i) {
            auto& flag = flags[static_cast<std::size_t>(i)];
            if (flag && !PointsQualify(rounds[static_cast<std::size_t>(i)].points, list, request.objective))
                flag = 0;
        }
    }

    return static_cast<int>(std::count(flags.begin(), flags.end(), 1u));
}
