/*
 * Rewrites the lists of an already copied experiment in place, under the copy's list lock, so that
 * they describe just the chosen rounds and points. Old round indices drive the work: setting
 * blocks, marks, run times and the temperature log are adjusted while the full round list still
 * stands, and the shortened list replaces it afterwards. The first kept round's start time is the
 * shift shared by the run start and the rounds. Points come last, where clip rectangles turn into
 * image sizes before the ROI data is cleared.
 */
#include "IcsCopy.h"

#include "model/ExperimentDoc.h"
#include "model/PointInfo.h"

#include <algorithm>

namespace {

// An index outside the flags counts as not chosen, so a short flag list drops the remaining
// rounds, and a mark with round 0 (index -1) is dropped too.
bool Flagged(const std::vector<unsigned>& flags, int round)
{
    return round >= 0 && round < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(round)] != 0;
}

void ClearRois(CPointInfo& point, int o)
{
    point.rois[o].RemoveAll();
    point.currentRoi[o] = -1;
    point.clip[o] = 0;
    point.clipSelected[o] = 0;
    point.clipRect[o] = CObROI{};
}

} // namespace

void AdjustExperimentCopy(CExperimentDoc& copy, const std::vector<int>& ticked, const std::vector<unsigned>& roundFlags,
                          bool withToneCurve, bool withRoi)
{
    auto lists = copy.Lists();
    CRoundInfoArray& rounds = lists->rounds;
    const int roundCount = rounds.GetSize();

    // New round numbers from 1, 0 for the rounds left out.
    std::vector<int> renumbered(static_cast<std::size_t>(roundCount), 0);
    int kept = 0;
    int firstKept = -1;
    int lastKept = -1;
    for (int r = 0; r < roundCount; ++r)
        if (Flagged(roundFlags, r)) {
            renumbered[static_cast<std::size_t>(r)] = ++kept;
            if (firstKept < 0)
                firstKept = r;
            lastKept = r;
        }

    // Points are re-added in ticked order, so an entry's position matches the copy's point list; a
    // round with fewer points just skips the missing ones.
    for (int r = 0; r < roundCount; ++r) {
        CRecordArray<CRoundPoint> points;
        for (int p : ticked)
            if (p < rounds[r].points.GetSize())
                points.Add(rounds[r].points[p]);
        rounds[r].points = points;
    }

    // Each setting block takes its share of the rounds in order and keeps the flagged ones.
    CTimeLapseSettingArray blocks;
    int next = 0;
    for (int b = 0; b < lists->timeLapseSettings.GetSize(); ++b) {
        CTimeLapseSetting block = lists->timeLapseSettings[b];
        // With blocks of 3 and 4 rounds and indices 2 to 4 flagged, the first block covers 0 to 2
        // and keeps 1, the second covers 3 to 6 and keeps 2. A negative count takes no rounds.
        const int end = std::min(roundCount, next + std::max(block.rounds, 0));
        int count = 0;
        for (; next < end; ++next)
            count += Flagged(roundFlags, next) ? 1 : 0;
        block.rounds = count;
        if (count > 0)
            blocks.Add(block);
    }
    lists->timeLapseSettings = blocks;

    CMarkInfoArray marks;
    for (int m = 0; m < lists->marks.GetSize(); ++m) {
        CMarkInfo mark = lists->marks[m];
        const int r = mark.round - 1;
        if (!Flagged(roundFlags, r))
            continue;
        mark.round = renumbered[static_cast<std::size_t>(r)];
        marks.Add(mark);
    }
    lists->marks = marks;

    // Read before the start times are shifted below; 0 when no round is kept, which leaves the
    // times as they are.
    const std::int32_t t0 = firstKept >= 0 ? rounds[firstKept].roundStartTime : 0;
    if (firstKept >= 0) {
        // With a run start of 5000 and kept rounds starting at 300 and 600, the run now starts at
        // 5300 and finishes at 5600.
        copy.timeTimelapseStart += t0;
        copy.timeTimelapseFinish = copy.timeTimelapseStart + (rounds[lastKept].roundStartTime - t0);
    }

    // The log keeps three samples before the first one after the new start.
    const int samples = lists->temperatureSamples.GetSize();
    int j = 0;
    while (j < samples && copy.timeLoggingStart + 60LL * j <= copy.timeTimelapseStart)
        ++j;
    // Samples lie 60 apart. For a log start of 1000 and a run start of 1600, j stops at 11,
    // samples from 8 on stay and the log start becomes 1480. Below 4 there is nothing to cut, and
    // a log that ends before the run start stays whole.
    if (j < samples && j >= 4) {
        CTemperatureSampleArray rest;
        for (int s = j - 3; s < samples; ++s)
            rest.Add(lists->temperatureSamples[s]);
        lists->temperatureSamples = rest;
        copy.timeLoggingStart += 60LL * (j - 3);
    }

    CRoundInfoArray keptRounds;
    bool saturated = false;
    for (int r = 0; r < roundCount; ++r) {
        if (!Flagged(roundFlags, r))
            continue;
        CRoundInfo round = rounds[r];
        round.roundStartTime -= t0;
        for (int p = 0; p < round.points.GetSize(); ++p)
            for (int i = 0; i < round.points[p].images.GetSize(); ++i) {
                CRoundImage& image = round.points[p].images[i];
                // The name follows the point's position in the copy, not in the source.
                image.filename = copy.GetImageBaseName(p + 1, image.condition);
                saturated = saturated || image.saturation != 0;
            }
        keptRounds.Add(round);
    }
    rounds = keptRounds;

    for (int p = 0; p < lists->points.GetSize(); ++p) {
        CPointInfo& point = lists->points[p];
        for (int o = 0; o < 3; ++o) {
            // A clipped objective loses its ROIs even when ROIs are to stay. The rectangle is
            // copied first because ClearRois resets it; one from (100, 50) to (400, 250) gives 300
            // x 200.
            if (point.clip[o]) {
                const CObROI area = point.clipRect[o];
                for (int c = 0; c < point.conditions.GetSize(); ++c)
                    if (point.conditions[c].objective == o + 1) {
                        point.conditions[c].width = area.right - area.left;
                        point.conditions[c].height = area.bottom - area.top;
                    }
                ClearRois(point, o);
            } else if (!withRoi) {
                ClearRois(point, o);
            }
        }
        if (!withToneCurve)
            for (CRecordArray<TransformParam>* tones : {&point.tones, &point.mixTones})
                for (int t = 0; t < tones->GetSize(); ++t) {
                    TransformParam& tone = (*tones)[t];
                    tone.Saturation = 0;
                    tone.Screening = 0;
                    tone.Histogram = 0;
                    tone.Pseudo = 0;
                }
    }
    // Recomputed from the kept images, since the saturated ones may have been in dropped rounds.
    copy.statusSaturation = saturated ? 1 : 0;
}
