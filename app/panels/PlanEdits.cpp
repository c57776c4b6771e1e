/*
 * Adapts a loaded plan in place, holding the document's list lock while it removes conditions and
 * points the stand cannot capture or corrects their wells.
 */
#include "PlanEdits.h"

#include "model/ExperimentDoc.h"

namespace {
constexpr int kChannelPh = 1;
} // namespace

void DropUnavailableChannels(CExperimentDoc& document, bool epiMounted)
{
    if (epiMounted)
        return;
    document.info.usePh = 1;
    document.info.useFL1 = 0;
    document.info.useFL2 = 0;
    auto lists = document.Lists();
    // Both loops run backwards, so a removal shifts only entries already visited.
    for (int i = lists->points.GetSize() - 1; i >= 0; --i) {
        CPointInfo& point = lists->points[i];
        for (int k = point.conditions.GetSize() - 1; k >= 0; --k) {
            if (point.conditions[k].filter == kChannelPh)
                continue;
            // The three lists are parallel: index k must go from all of them, or later tones would
            // belong to the wrong condition.
            point.conditions.RemoveAt(k);
            point.tones.RemoveAt(k);
            point.mixTones.RemoveAt(k);
        }
        if (point.conditions.GetSize() == 0)
            lists->points.RemoveAt(i);
    }
}

void NormaliseWells(CExperimentDoc& document, bool fourWellDish)
{
    auto lists = document.Lists();
    for (int i = 0; i < lists->points.GetSize(); ++i) {
        std::int32_t& dish = lists->points[i].pointDish;
        if (!fourWellDish)
            dish = 0;
        else if (dish < 1 || dish > 4)
            dish = 1;
    }
}
