/*
 * Checks how ParseGainHundredths reduces a text to hundredths.
 */
#include "GainText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(GainText, HundredthsComeFromTheDecimalText)
{
    // Surplus digits round down, not toward zero: 12.345 gives 12.34, but -1.234 gives -1.24.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1.16", 1.16},    {"4.35", 4.35},   {"12.345", 12.34}, {"2.349", 2.34},  {"45.99", 45.99}, {"1.1", 1.1},
        {"3", 3.0},        {".5", 0.5},      {" +2.999", 2.99}, {"7.50abc", 7.5}, {"1.16e0", 1.16}, {"116e-2", 1.16},
        {"-1.234", -1.24}, {"-1.23", -1.23}, {"abc", 0.0},      {"", 0.0},        {"0.07", 0.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseGainHundredths(c.text), c.expected);
    }
    EXPECT_TRUE(std::isinf(ParseGainHundredths("inf")));
}

TEST(GainText, EveryHundredthWrittenWithTwoDecimalsReadsBackExactly)
{
    // Scaling the double would lose some values: 4.35 * 100 lies just below 435 in binary and
    // would be cut to 434.
    for (int k = 0; k <= 10000; ++k) {
        const double gain = k / 100.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", gain);
        ASSERT_EQ(ParseGainHundredths(text), gain) << text;
    }
}

} // namespace
