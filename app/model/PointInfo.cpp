/*
 * Compares registered points and works out the tone an export draws one channel with. Equality
 * covers the three-slot arrays, the scalars and the lists, but not the palettes held in each tone.
 * The export tone is read from tones at the index of the condition that matches objective and
 * filter, so it depends on the two lists staying parallel.
 */
#include "PointInfo.h"

#include "FilterSettings.h"
#include "Settings.h"

namespace {

// Goes element by element through SameValues, since TransformParam has no operator== for the
// list's own comparison to use.
bool SameTransforms(const CRecordArray<TransformParam>& a, const CRecordArray<TransformParam>& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (int i = 0; i < a.GetSize(); ++i)
        if (!a[i].SameValues(b[i]))
            return false;
    return true;
}

} // namespace

bool CPointInfo::operator==(const CPointInfo& o) const
{
    for (int k = 0; k < 3; ++k) {
        if (mixRound[k] != o.mixRound[k] || !(rois[k] == o.rois[k]) || currentRoi[k] != o.currentRoi[k] ||
            clip[k] != o.clip[k] || clipSelected[k] != o.clipSelected[k] || !(clipRect[k] == o.clipRect[k]))
            return false;
    }
    return pointExec == o.pointExec && selected == o.selected && pointX == o.pointX && pointY == o.pointY &&
        pointZ == o.pointZ && pointDish == o.pointDish && conditions == o.conditions &&
        SameTransforms(tones, o.tones) && SameTransforms(mixTones, o.mixTones) && comment == o.comment;
}

// The last matching condition decides. With no match the default tone is returned, its Pseudo
// still 0.
TransformParam CPointInfo::GetChannelTransform(int objective, int channel, bool pseudo,
                                               const CFilterSettings& filters) const
{
    TransformParam result;
    for (int i = 0; i < conditions.GetSize(); ++i) {
        const CObCondition& c = conditions[i];
        if (c.objective != objective || c.filter != channel)
            continue;
        if (i < tones.GetSize())
            result = tones[i];
        result.Saturation = 0;
        result.Screening = 0;
        result.Pseudo = pseudo ? 1 : 0;
        // The range test comes first because channel - 1 is the index: channel 2 reads slot 1.
        if (channel >= 1 && channel <= 3 && filters.useCustom[channel - 1]) {
            result.PseudoColor = filters.colorCustom[channel - 1];
        } else {
            // COLORREF keeps red in the low byte, so 0xFF0000 is blue and 0x0000FF is red.
            switch (filters.GetSlotChannel(channel)) {
            case 0: result.PseudoColor = GetPhaseGrey(); break;
            case 1: result.PseudoColor = 0xFF0000; break;
            case 2: result.PseudoColor = 0x00FF00; break;
            case 3: result.PseudoColor = 0x0000FF; break;
            default: result.PseudoColor = 0xFFFFFF; break;
            }
        }
    }
    return result;
}
