// The Z-stack settings as the pane edits them.
#include "ZStackRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The leading flag of a setting is false for paired and true for independent counts. Pairing
// copies the lower count to the upper even when the upper was edited, so 7 and 30 become 7 and 7;
// upChanged matters for independent counts, where the edited side gives way.
TEST(ZStackRules, PairingOfPlaneCounts)
{
    // Both counts together stop at 98, so a paired count stops at 98 / 2 = 49. Independently, 60
    // beside an untouched 50 is cut to 98 - 50 = 48.
    const struct {
        const char* name;
        ZStackSetting in;
        bool upChanged;
        int down;
        int up;
    } cases[] = {
        {"paired: 60 below shows 49 and 49", {false, 10, 60, 3}, false, 49, 49},
        {"paired: below copied above", {false, 10, 7, 30}, true, 7, 7},
        {"paired: negative below is 0", {false, 10, -3, 5}, false, 0, 0},
        {"independent: 60 below with 50 above gives 48", {true, 10, 60, 50}, false, 48, 50},
        {"independent: 60 above with 50 below gives 48", {true, 10, 50, 60}, true, 50, 48},
        {"independent: 98 in all stays", {true, 10, 49, 49}, false, 49, 49},
        {"independent: 99 below and 0 above", {true, 10, 99, 0}, false, 98, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZStackSetting s = c.in;
        ApplyPairing(s, c.upChanged);
        EXPECT_EQ(s.down, c.down);
        EXPECT_EQ(s.up, c.up);
    }
}

TEST(ZStackRules, TypedStepAndPlanes)
{
    // 0.53 / 0.05 = 10.6 rounds to 11 pulses, shown as 0.55, while 10.4 rounds to 10. Pulses stay
    // within 1 to 1999, so 200 microns ends at 99.95.
    const struct {
        double microns;
        int pulses;
        const char* shown;
    } steps[] = {
        {0.53, 11, "0.55"}, {0, 1, "0.05"},    {-4, 1, "0.05"},    {200, 1999, "99.95"},
        {0.5, 10, "0.50"},  {0.05, 1, "0.05"}, {0.52, 10, "0.50"}, {1.0, 20, "1.00"},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(std::to_string(c.microns) + " um");
        const int pulses = StepPulsesFromMicrons(c.microns, 0.05);
        EXPECT_EQ(pulses, c.pulses);
        EXPECT_EQ(FormatZStackTexts({false, pulses, 0, 0}, 0.05).step, c.shown);
    }
    // Each typed count is bounded to 0 to 99 alone; the joint limit of 98 belongs to ApplyPairing.
    const std::pair<int, int> planes[] = {{-5, 0}, {0, 0}, {1, 1}, {98, 98}, {99, 99}, {500, 99}};
    for (const auto& [typed, bounded] : planes) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(BoundTypedPlanes(typed), bounded);
    }
}

TEST(ZStackRules, SpinsAndOffsets)
{
    // The upper arrow sends a negative delta and increases.
    EXPECT_EQ(SpinStep(10, -1), 12);
    // One click moves the step by two pulses but a plane count by one. Both stop at their limits:
    // 1998 + 2 becomes 1999.
    EXPECT_EQ(SpinStep(10, 1), 8);
    EXPECT_EQ(SpinStep(1, 1), 1);
    EXPECT_EQ(SpinStep(1998, -1), 1999);
    EXPECT_EQ(SpinPlanes(0, 1), 0);
    EXPECT_EQ(SpinPlanes(99, -1), 99);
    EXPECT_EQ(SpinPlanes(5, -1), 6);

    // Offsets are planes times step: 2 * 10 * 0.05 = 1.00 below, 3 * 10 * 0.05 = 1.50 above.
    const ZStackTexts texts = FormatZStackTexts({true, 10, 2, 3}, 0.05);
    EXPECT_EQ(texts.down, "2");
    EXPECT_EQ(texts.up, "3");
    EXPECT_EQ(texts.lowest, "-1.00");
    EXPECT_EQ(texts.highest, "+1.50");
}

TEST(ZStackRules, RefusalLines)
{
    EXPECT_EQ(RegisterRefusalText(0), "");
    EXPECT_EQ(RegisterRefusalText(3), "Impossible registration. It is up to 99 points.");
    EXPECT_EQ(RegisterRefusalText(8), "Impossible registration. Select valid WideField area.");
    EXPECT_EQ(RegisterRefusalText(9), "");
    EXPECT_EQ(RegisterRefusalText(-1), "");
}

} // namespace
