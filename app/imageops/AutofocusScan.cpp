/*
 * Does the index arithmetic of a focus scan: the plan fixes the first position and the pitch, the
 * peak search drops samples at both ends, and the fit window turns the best position back into a
 * sample index through that same plan.
 */
#include "AutofocusScan.h"

#include "ImageOps.h"

#include <algorithm>

AutofocusScanPlan PlanAutofocusScan(int z, int halfRange, int pitch, int zStack, int lowerLimit, int upperLimit)
{
    AutofocusScanPlan plan;
    if (pitch < 1)
        return plan;
    plan.pitch = pitch;
    plan.low = std::max(z - halfRange, lowerLimit);
    plan.high = std::min(z + halfRange, upperLimit);
    if (zStack > 0) {
        plan.approach = true;
        plan.approachZ = std::max(plan.low - zStack, lowerLimit);
    }
    return plan;
}

int FindScanPeak(int count, const double* positions, const double* contrasts, int cutoff)
{
    // Ten samples with a cutoff of 2 keep six, samples 2 to 7.
    const int kept = count - 2 * std::max(cutoff, 0);
    if (kept <= 0)
        return FindRawPeak(0, positions, contrasts);
    return FindRawPeak(kept, positions + cutoff, contrasts + cutoff);
}

AutofocusFitWindow PlanAutofocusFit(const AutofocusScanPlan& plan, int taken, int cutoff, int zcRaw, int lsmRange)
{
    AutofocusFitWindow window;
    if (taken - 2 * std::max(cutoff, 0) <= 0 || plan.pitch < 1)
        return window;
    // Centred on the best step's own sample: the scan starts at low, which the limits may have
    // raised above z - range.
    const int centre = (zcRaw - plan.low) / plan.pitch;
    // With low 100, pitch 5, zcRaw 130 and lsmRange 12, the centre is 6 and half is 2: samples 4
    // to 8.
    const int half = lsmRange / plan.pitch;
    window.first = std::max(centre - half, 0);
    window.last = std::min(centre + half, taken - 1);
    return window;
}
