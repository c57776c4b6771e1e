/*
 * Checks whether a point may be registered and builds that point from the document's presets. The
 * check works from its inputs alone and stops at the first rule that fails. The build repeats none
 * of those rules, and it writes to the document as well as to the point, because presets without a
 * fixed Z take the current one.
 */
#include "RegisterRules.h"

#include "model/ExperimentDoc.h"

namespace {

constexpr int kExposureManual = 2;

bool StreamExposureOk(const RegisterInputs& in)
{
    // With unit 0, 999 ms passes and 1000 ms fails; otherwise index 20 passes and 19 fails.
    return in.unitExposure == 0 ? in.detailedMs < 1000 : in.exposureIndex > 19;
}

} // namespace

int ComputeRegisterState(const RegisterInputs& in)
{
    if (!in.editingAllowed)
        return 1;
    if (in.exposureMode != kExposureManual)
        return 2;
    // Changing the selected point is allowed at the limit; a new point is not.
    if (in.points + (in.pointSelected ? 0 : 1) > kMaxPoints)
        return 3;
    // Both ends of the stack must lie inside the range, limits included: z 100, step 10 and down 2
    // reach 80, which a lower limit of 85 refuses.
    if (in.zstackAdd && (in.z - in.down * in.step < in.zLower || in.z + in.up * in.step > in.zUpper))
        return 4;
    if (in.stream) {
        if (in.zstackAdd)
            return 5;
        if (in.channels != 1 || in.objectives != 1 || !StreamExposureOk(in))
            return 6;
        // A stream plan holds one point, so with one present the registration passes only when
        // that point is selected.
        if (in.points > 1 || (in.points == 1 && !in.pointSelected))
            return 7;
    }
    if (in.registWideField && in.wideFieldShown && !in.wideFieldRegistrable)
        return 8;
    return 0;
}

int BuildRegisteredPoint(CExperimentDoc& document, const RegisterPosition& at, CPointInfo& point)
{
    point = CPointInfo();
    point.pointExec = 1;
    point.pointX = at.x;
    point.pointY = at.y;
    point.pointZ = at.z;
    point.pointDish = at.dish;
    const CExperimentInfo& info = document.info;
    const bool objectives[3] = {info.useNosepieceL != 0, info.useNosepieceM != 0, info.useNosepieceH != 0};
    const bool channels[3] = {info.usePh != 0, info.useFL1 != 0, info.useFL2 != 0};
    int targetZ = at.z;
    for (int o = 1; o <= 3; ++o) {
        if (!objectives[o - 1])
            continue;
        for (int c = 1; c <= 3; ++c) {
            if (!channels[c - 1])
                continue;
            CObCondition& preset = document.presets[o - 1][c - 1][0];
            if (preset.fixedZ == 0)
                preset.pointZ = at.z;
            // The copy is taken after the Z update, so it carries the new Z, and emptying its
            // stack leaves the preset's stack alone.
            CObCondition condition = preset;
            condition.zStack.RemoveAll();
            const int centre = condition.pointZ;
            if (at.zstackAdd)
                for (int n = at.down; n >= 1; --n)
                    condition.zStack.Add(CZStackEntry(centre - n * at.step));
            condition.zStack.Add(CZStackEntry(centre));
            // The centre was added last, so its index equals the number of planes below it: centre
            // 100, step 10 and down 2 give 80, 90, 100 and index 2.
            condition.zstack_registration = condition.zStack.GetSize() - 1;
            condition.zstack_focus = condition.zStack.GetSize() - 1;
            if (at.zstackAdd)
                for (int n = 1; n <= at.up; ++n)
                    condition.zStack.Add(CZStackEntry(centre + n * at.step));
            point.AddCondition(condition, TransformParam(), TransformParam());
            if (o == at.objective && c == at.channel)
                targetZ = preset.pointZ;
        }
    }
    return targetZ;
}
