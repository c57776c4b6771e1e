// The arithmetic of the contrast focus: which Z positions a scan visits, which samples choose the
// best step, and which samples the peak fit gets. Positions are in pulses of the Z drive.
#pragma once

// A scan from `low` upwards in steps of `pitch` while the position is at most `high`, approached from
// `approachZ` below when `approach` is set.
struct AutofocusScanPlan {
    int low = 0;
    int high = -1;
    int pitch = 1;
    bool approach = false;
    int approachZ = 0;

    // 0 when the limits leave no position.
    int SampleCount() const { return high < low ? 0 : (high - low) / pitch + 1; }
    int SampleZ(int index) const { return low + index * pitch; }
};

// The scan around `z` over +-`halfRange`, clipped to the Z limits; with `zStack` > 0 it is approached
// from zStack below its start (never below the lower limit). A pitch below 1 plans no sample.
AutofocusScanPlan PlanAutofocusScan(int z, int halfRange, int pitch, int zStack, int lowerLimit, int upperLimit);

// Sample indexes first..last; empty when last < first.
struct AutofocusFitWindow {
    int first = 0;
    int last = -1;

    bool Empty() const { return last < first; }
    int Count() const { return Empty() ? 0 : last - first + 1; }
};

// The best step of a fine scan: the raw peak of the samples without `cutoff` at each end (0 when none
// is left).
int FindScanPeak(int count, const double* positions, const double* contrasts, int cutoff);

// The samples of the peak fit: centred on the sample at `zcRaw`, +-(`lsmRange` / pitch) samples,
// clipped to the `taken` samples of the scan. Empty when the cutoff left no sample to choose from, so
// that no fit runs without samples.
AutofocusFitWindow PlanAutofocusFit(const AutofocusScanPlan& plan, int taken, int cutoff, int zcRaw, int lsmRange);
