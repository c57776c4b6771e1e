/*
 * Pins colour arithmetic with literal expectations: the ratio palette, the integer HSV conversions
 * and the colour-system helpers. Table rows run in a loop under SCOPED_TRACE, so a failure names
 * its inputs. The HSV tables check each direction on its own, because rounding keeps the two from
 * being exact inverses. The colour-system test passes r, g and b by reference, and later calls
 * overwrite them.
 */
#include "ColorUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

struct PaletteCase {
    double value, minimum, maximum;
    COLORREF expected;
};

TEST(RatioPalette, LookupTable)
{
    const PaletteCase cases[] = {
        {0.5, 0.25, 4.0, GetRatioPaletteEntry(17)}, // round(0.25 x 255 / 3.75)
        {0.0, 0.25, 4.0, RGB(0, 0, 0)}, // below the scale
        {9.0, 0.25, 4.0, RGB(255, 255, 255)}, // above the scale
        {128.0, 0.0, 255.0, RGB(233, 240, 51)},
        {16.0, 0.0, 255.0, RGB(0, 57, 99)},
        {240.0, 0.0, 255.0, RGB(239, 206, 239)},
        {1.0, 1.0, 1.0, RGB(0, 0, 0)}, // empty scale: black, not a division by zero
        {2.0, 1.0, 1.0, RGB(0, 0, 0)},
        {0.5, 1.0, 1.0, RGB(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " on " << c.minimum << ".." << c.maximum);
        // The first row takes its expectation from GetRatioPaletteEntry, so it checks only the
        // scaling to an index; the rows with literal colours also pin the palette's contents.
        EXPECT_EQ(GetRatioPaletteColor(c.value, c.minimum, c.maximum), c.expected);
    }
}

TEST(RatioPalette, RunsFromBlackToWhiteWithoutJumps)
{
    EXPECT_EQ(GetRatioPaletteEntry(0), RGB(0, 0, 0));
    EXPECT_EQ(GetRatioPaletteEntry(255), RGB(255, 255, 255));
    for (int i = 1; i < 256; ++i) {
        SCOPED_TRACE(i);
        const COLORREF a = GetRatioPaletteEntry(i - 1), b = GetRatioPaletteEntry(i);
        // The bytes become int before subtracting, since COLORREF is unsigned and a falling
        // channel would wrap to a huge difference.
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)), 8);
    }
}

// r, g and b run to 255, but hue, saturation and value run to 240, with red at hue 0, green at 80
// and blue at 160.
struct HsvCase {
    int r, g, b;
    int hue, saturation, value;
};

TEST(Hsv, RgbToHsvTable)
{
    const HsvCase cases[] = {
        {255, 0, 0, 0, 240, 240},     {0, 255, 0, 80, 240, 240},    {0, 0, 255, 160, 240, 240},
        {255, 255, 0, 40, 240, 240},  {0, 255, 255, 120, 240, 240}, {255, 0, 255, 200, 240, 240},
        {128, 128, 128, 160, 0, 120}, {0, 0, 0, 160, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const std::uint32_t hsv = ColorRefToHsv(RGB(c.r, c.g, c.b));
        EXPECT_EQ(int(hsv & 0xFF), c.hue);
        EXPECT_EQ(int((hsv >> 8) & 0xFF), c.saturation);
        EXPECT_EQ(int((hsv >> 16) & 0xFF), c.value);
        // The core routine takes blue in the low byte and carries byte 3 through.
        EXPECT_EQ(RgbToHsv(0xAB000000u | (c.r << 16) | (c.g << 8) | c.b), hsv | 0xAB000000u);
    }
}

TEST(Hsv, HsvToRgbTable)
{
    // Hue 240 closes the circle and gives red like hue 0. Value 120 gives 127 (120 x 255 / 240 =
    // 127.5, cut), though grey 128 converts to value 120.
    const HsvCase cases[] = {
        {0, 255, 0, 80, 240, 240},    {255, 0, 0, 0, 240, 240},     {255, 0, 0, 240, 240, 240},
        {0, 0, 255, 160, 240, 240},   {255, 0, 255, 200, 240, 240}, {255, 255, 255, 77, 0, 240},
        {127, 127, 127, 160, 0, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << "," << c.saturation << "," << c.value);
        const std::uint32_t hsv = (c.value << 16) | (c.saturation << 8) | c.hue;
        EXPECT_EQ(HsvToColorRef(hsv), RGB(c.r, c.g, c.b));
        EXPECT_EQ(HsvToRgb(hsv), std::uint32_t((c.r << 16) | (c.g << 8) | c.b));
    }
}

TEST(ColourSystem, ConversionsOnRec709)
{
    // The lowest component, -0.2, is raised to 0 by adding 0.2 to all three. The second call finds
    // nothing negative and returns 0.
    double r = -0.2, g = 0.5, b = 0.1;
    EXPECT_EQ(ConstrainRgb(r, g, b), 1);
    EXPECT_DOUBLE_EQ(r, 0.0);
    EXPECT_DOUBLE_EQ(g, 0.7);
    EXPECT_DOUBLE_EQ(b, 0.3);
    EXPECT_EQ(ConstrainRgb(r, g, b), 0);

    // The white point maps to equal components; each primary to its own channel alone.
    const ColorSystem& cs = kRec709System;
    XyzToRgb(cs, cs.xWhite, cs.yWhite, 1 - cs.xWhite - cs.yWhite, r, g, b);
    EXPECT_NEAR(r, g, 1e-12);
    EXPECT_NEAR(g, b, 1e-12);
    XyzToRgb(cs, cs.xGreen, cs.yGreen, 1 - cs.xGreen - cs.yGreen, r, g, b);
    EXPECT_NEAR(r, 0.0, 1e-12);
    EXPECT_GT(g, 0.0);
    EXPECT_NEAR(b, 0.0, 1e-12);

    double c = 1.0;
    GammaCorrect(cs, c);
    EXPECT_NEAR(c, 1.0, 1e-12);
    c = 0.009; // linear segment, continuous with the power segment at the cut-off
    GammaCorrect(cs, c);
    EXPECT_NEAR(c, 0.5 * (1.099 * std::pow(0.018, 0.45) - 0.099), 1e-12);
    // The last field is the gamma: 2.0 gives a plain power curve, 0.25 ^ (1 / 2) = 0.5.
    const ColorSystem squared = {"square", 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3291, 2.0};
    c = 0.25;
    GammaCorrect(squared, c);
    EXPECT_DOUBLE_EQ(c, 0.5);
}

} // namespace
