// The observation-condition panel's rules without a window: gain steps, typed and stepped values,
// list positions, the use flags that keep one of each group, and the colour exchange.
#include "ConditionRules.h"

#include <gtest/gtest.h>

namespace {

TEST(ConditionRules, AGainStepGivesItsModelsDetailedGainAndStepsOutsideAreClamped)
{
    // Steps outside the range take the gain at its nearer end: step -1 of model 21 gives 1.0 like
    // step 0, and step 40 gives 45.99 like step 22. The gain depends on the model too, since step
    // 22 is 46.0 for model 13.
    const struct {
        int model;
        int step;
        double gain;
    } rows[] = {
        {12, 0, 1.0},  {12, 3, 1.7},  {13, 22, 46.0},  {12, 23, 46.0}, {21, 0, 1.0},
        {21, 1, 1.18}, {7, 13, 9.51}, {21, 22, 45.99}, {21, -1, 1.0},  {21, 40, 45.99},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.model) + " step " + std::to_string(row.step));
        EXPECT_DOUBLE_EQ(DetailedGainOfStep(row.model, row.step), row.gain);
    }
}

TEST(ConditionRules, TypedAndSteppedValuesStayInTheirRanges)
{
    // A unit after the digits is ignored, text without a number counts as the minimum of 1, and
    // 45000 is cut to 30000.
    const struct {
        const char* text;
        int ms;
    } typed[] = {{"0", 1},         {"1", 1},         {"2", 2}, {"250ms", 250}, {"29999", 29999},
                 {"30000", 30000}, {"45000", 30000}, {"", 1},  {"x", 1}};
    for (const auto& row : typed) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TypedExposureMs(row.text), row.ms);
    }
    EXPECT_EQ(SteppedExposureMs(1, -1), 1);
    EXPECT_EQ(SteppedExposureMs(29999, 5), 30000);
    EXPECT_EQ(SteppedExposureMs(100, 1), 101);

    // The two ends differ: a wavelength below 300 becomes 0, not 300, while one above 900 is held
    // at 900.
    const struct {
        const char* text;
        int nm;
    } wavelengths[] = {{"250", 0}, {"299", 0}, {"300", 300}, {"520", 520}, {"899", 899}, {"900", 900}, {"1200", 900}};
    for (const auto& row : wavelengths) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TypedWavelength(row.text), row.nm);
    }
}

TEST(ConditionRules, ListPositionsOfExposureAndWellAreClamped)
{
    // The expected positions fit 39 minus the value, held between 0 and 30: 9 gives 30, 5 would
    // give 34 and is cut to 30, and 45 would give -6 and becomes 0.
    EXPECT_EQ(ExposureListItem(39), 0);
    EXPECT_EQ(ExposureListItem(9), 30);
    EXPECT_EQ(ExposureListItem(5), 30);
    EXPECT_EQ(ExposureListItem(45), 0);
    // Wells count from 1 and list positions from 0, so wells 1 to 4 give 0 to 3 and numbers
    // outside are clamped.
    EXPECT_EQ(WellListItem(1), 0);
    EXPECT_EQ(WellListItem(4), 3);
    EXPECT_EQ(WellListItem(0), 0);
    EXPECT_EQ(WellListItem(9), 3);
}

TEST(ConditionRules, UncheckingTheOnlyUsedFlagOfAGroupLeavesItSet)
{
    std::int32_t ph = 1, fl1 = 0, fl2 = 0;
    // The group holds pointers, so each call changes the three variables themselves and every step
    // below starts from the flags the previous one left.
    std::int32_t* const group[3] = {&ph, &fl1, &fl2};
    EXPECT_FALSE(ChangeUseFlag(group, 0, false));
    EXPECT_EQ(ph, 1);
    EXPECT_TRUE(ChangeUseFlag(group, 2, true));
    EXPECT_EQ(fl2, 1);
    EXPECT_TRUE(ChangeUseFlag(group, 0, false)) << "another channel stays used";
    EXPECT_EQ(ph, 0);
    // FL2 is now the only flag still set, so the refusal that first protected ph applies to it.
    EXPECT_FALSE(ChangeUseFlag(group, 2, false));
    EXPECT_EQ(fl2, 1);
}

TEST(ConditionRules, TwoFluorescenceChannelsNeverShareAColour)
{
    const ChannelColour fl1Before{1, 0, RGB(0, 255, 0)};
    const ChannelColour fl2Before{3, 0, RGB(255, 0, 0)};
    const struct {
        const char* what;
        ChannelColour chosen;
        ChannelColour fl2After;
    } rows[] = {
        {"FL2's colour: FL2 takes FL1's previous one", {3, 0, RGB(255, 0, 0)}, fl1Before},
        {"a free colour: FL2 keeps its own", {2, 1, RGB(10, 20, 30)}, fl2Before},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from fresh copies because the call may change both channels.
        ChannelColour fl1 = fl1Before;
        ChannelColour fl2 = fl2Before;
        ChooseChannelColour(fl1, fl2, row.chosen);
        EXPECT_EQ(fl1, row.chosen);
        EXPECT_EQ(fl2, row.fl2After);
    }
}

} // namespace
