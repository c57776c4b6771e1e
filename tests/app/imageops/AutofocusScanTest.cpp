/*
 * Checks the planning of an autofocus scan, the choice of samples for the fit and the search for
 * the contrast peak, all on plain numbers. PlanAutofocusScan turns a centre, range and pitch into
 * sample positions inside the limits, and PlanAutofocusFit then takes that plan to choose a window
 * of sample indexes. FindScanPeak is tested apart from them on small contrast rows.
 */
#include "AutofocusScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AutofocusScan, PlanAndFitWindow)
{
    struct Case {
        const char* name;
        int z, range, pitch, zStack, lower, upper;
        int low, last, count; // last: the last position visited
        bool approach;
        int approachZ;
        int zcRaw, lsm, cutoff;
        int first, lastIndex; // fit window; lastIndex < first: no fit
    };
    // In the free case 1000 - 60 = 940 is the first position and 120 / 4 + 1 = 31 the count; the
    // approach lies the Z stack's 1000 below, at -60. Zc(raw) 1004 is sample 16, and 40 / 4 = 10
    // samples to each side give the window 6 to 26.
    const Case cases[] = {
        {"free", 1000, 60, 4, 1000, -16000, 16000, 940, 1060, 31, true, -60, 1004, 40, 5, 6, 26},
        // The scan starts at the limit, above z - range: the window centres on Zc(raw)'s own sample.
        {"clipped at the lower limit", -15980, 60, 4, 1000, -16000, 16000, -16000, -15920, 21, true, -16000, -15960, 20,
         5, 5, 15},
        {"clipped at the upper limit", 15990, 60, 4, 0, -16000, 16000, 15930, 15998, 18, false, 0, 15994, 40, 5, 6, 17},
        {"no Z stack: no approach", 0, 60, 4, 0, -16000, 16000, -60, 60, 31, false, 0, 0, 40, 5, 5, 25},
        // 6 samples (-10 .. 10): the window may end at the last one, past 2 x (range / pitch).
        {"range not a multiple of the pitch", 0, 10, 4, 50, -16000, 16000, -10, 10, 6, true, -60, 6, 8, 0, 2, 5},
        {"cutoff leaves no sample", 1000, 60, 4, 1000, -16000, 16000, 940, 1060, 31, true, -60, 0, 40, 16, 0, -1},
        {"window clipped at the first sample", 1000, 60, 4, 1000, -16000, 16000, 940, 1060, 31, true, -60, 948, 40, 1,
         0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutofocusScanPlan plan = PlanAutofocusScan(c.z, c.range, c.pitch, c.zStack, c.lower, c.upper);
        EXPECT_EQ(plan.low, c.low);
        ASSERT_EQ(plan.SampleCount(), c.count);
        EXPECT_EQ(plan.SampleZ(c.count - 1), c.last);
        EXPECT_LE(plan.SampleZ(c.count - 1), plan.high);
        // Together with the line above: the last sample is inside the range and one more pitch
        // would leave it.
        EXPECT_GT(plan.SampleZ(c.count - 1) + plan.pitch, plan.high);
        EXPECT_EQ(plan.approach, c.approach);
        if (c.approach) {
            EXPECT_EQ(plan.approachZ, c.approachZ);
        }
        const AutofocusFitWindow window = PlanAutofocusFit(plan, plan.SampleCount(), c.cutoff, c.zcRaw, c.lsm);
        EXPECT_EQ(window.first, c.first);
        EXPECT_EQ(window.last, c.lastIndex);
    }
}

// In the first call the range starts at 19940, above the upper limit; in the second the pitch is
// 0.
TEST(AutofocusScan, ScanOutsideTheLimitsHasNoSample)
{
    EXPECT_EQ(PlanAutofocusScan(20000, 60, 4, 0, -16000, 16000).SampleCount(), 0);
    EXPECT_EQ(PlanAutofocusScan(0, 60, 0, 0, -16000, 16000).SampleCount(), 0);
}

TEST(AutofocusScan, PeakOfTheCutRow)
{
    const std::vector<double> z = {0, 4, 8, 12, 16, 20, 24, 28, 32};
    struct Case {
        const char* name;
        std::vector<double> contrast;
        int cutoff;
        int peak;
    };
    // The cutoff drops that many samples at both ends. In the third case indexes 2 to 6 remain and
    // the largest is the first of them, so the middle one, index 4 at z 16, is returned. Cutting 5
    // from each end of 9 leaves nothing and gives 0.
    const Case cases[] = {
        {"inside", {1, 2, 3, 9, 4, 3, 2, 1, 0}, 2, 12},
        {"largest in the cut ends does not count", {50, 2, 3, 9, 4, 3, 2, 1, 60}, 1, 12},
        {"largest at an end of the row: its middle", {1, 2, 9, 4, 3, 3, 2, 1, 0}, 2, 16},
        {"no sample left", {1, 2, 3, 9, 4, 3, 2, 1, 0}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindScanPeak(int(z.size()), z.data(), c.contrast.data(), c.cutoff), c.peak);
    }
}

} // namespace
