// The experiment document's operations on the frames of its image sets: they read the sets
// through CIcsImageFile and compute with the image operations, so they live with those.
#include "ExperimentDoc.h"
#include "IcsImageFile.h"
#include "ImageOps.h"

#include "imaging/CxImage.h"

#include <array>
#include <memory>

// Sets the display levels of one point from the frames of one round, both counted from 1. It works
// in three stages: copy the round entry and the conditions, measure the frames of three objectives
// and three filters into `found`, then take the lists again and write the tones. Numbers out of
// range, or a point absent from the round, end it with nothing changed.
void CExperimentDoc::AutoToneFromRound(int round, int point)
{
    // What is needed is copied under the lock; the frames are read and measured without it.
    CRoundPoint entry;
    CRecordArray<CObCondition> conditions;
    {
        auto lists = Lists();
        if (lists->rounds.IsEmpty() || lists->points.IsEmpty() || round < 1 || round > lists->rounds.GetSize() ||
            point < 1 || point > lists->points.GetSize() || point > lists->rounds[round - 1].points.GetSize())
            return;
        entry = lists->rounds[round - 1].points[point - 1];
        conditions = lists->points[point - 1].conditions;
    }

    struct Levels {
        // Stays -1 for a pairing that was not measured; the write-back then leaves that tone
        // alone.
        int condition = -1;
        bool on = false;
        int low = 0;
        int high = 255;
    };
    std::array<std::array<Levels, 3>, 3> found;
    for (int o = 1; o <= 3; ++o) {
        auto file = std::make_unique<CIcsImageFile>(this);
        if (!file->ReadBlock(round, point, 0, o, false))
            continue;
        for (int c = 1; c <= 3; ++c) {
            const CIcsImageFile::Frame& frame = file->GetBufferSlot(o, c);
            const CRoundImage* image = entry.FindImage(o, c);
            int index = -1;
            for (int i = 0; i < conditions.GetSize() && index < 0; ++i)
                if (conditions[i].objective == o && conditions[i].filter == c)
                    index = i;
            // A pairing counts only if its frame was read, it belongs to the round and it matches
            // a condition copied above; the first matching condition wins.
            if (frame.empty() || !image || index < 0)
                continue;
            const int width = image->condition.GetWidth();
            const int height = image->condition.GetHeight();
            // The product is formed in size_t so that it cannot overflow int; a frame shorter than
            // it would be read past its end.
            if (width <= 0 || height <= 0 ||
                frame.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
                continue;
            CxImage grey;
            if (!grey.CreateFromY16TopToBottom(static_cast<DWORD>(width), static_cast<DWORD>(height), frame.data()))
                continue;
            DWORD bins[256];
            ComputeHistogram(grey, bins);
            Levels& l = found[o - 1][c - 1];
            FindAutoLevels(bins, l.low, l.high);
            l.condition = index;
            l.on = l.low < l.high;
        }
    }

    auto lists = Lists();
    // The run may have replaced the points meanwhile; a vanished point keeps nothing.
    if (point > lists->points.GetSize())
        return;
    CPointInfo& info = lists->points[point - 1];
    for (int o = 1; o <= 3; ++o) {
        for (const Levels& l : found[o - 1]) {
            // The conditions were copied earlier and may be fewer by now, so the index is tested
            // again.
            if (l.condition < 0 || l.condition >= info.conditions.GetSize())
                continue;
            // Default tones fill the gap up to the index: condition 2 with an empty list adds
            // three entries.
            while (info.mixTones.GetSize() <= l.condition)
                info.mixTones.Add(TransformParam());
            TransformParam& tone = info.mixTones[l.condition];
            tone.Histogram = l.on ? 1 : 0;
            if (l.on) {
                tone.HistogramLow = l.low;
                tone.HistogramHigh = l.high;
                tone.HistogramMin = 0;
                tone.HistogramMax = 255;
            }
        }
        info.mixRound[o - 1] = round;
    }
}
