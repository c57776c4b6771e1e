#include "RegisterRules.h"

namespace {

constexpr int kExposureManual = 2;

bool StreamExposureOk(const RegisterInputs& in)
{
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
    if (in.zstackAdd && (in.z - in.down * in.step < in.zLower || in.z + in.up * in.step > in.zUpper))
        return 4;
    if (in.stream) {
        if (in.zstackAdd)
            return 5;
        if (in.channels != 1 || in.objectives != 1 || !StreamExposureOk(in))
            return 6;
        if (in.points > 1 || (in.points == 1 && !in.pointSelected))
            return 7;
    }
    if (in.registWideField && in.wideFieldShown && !in.wideFieldRegistrable)
        return 8;
    return 0;
}
