/*
 * Checks the wavelength colour table in the order it is built up: the tabulated matching
 * functions, the colours derived from them, and the full-value variants that must keep the hue.
 * Small helpers split a packed colour into its channels so that a failure names the channel that
 * is off. The tests only read the tables and share no state.
 */
#include "SpectralColorTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// A COLORREF holds red in the lowest byte, green in the next and blue in the third.
int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

TEST(SpectralColorTable, MatchingFunctionRowsAsTabulated)
{
    const auto& table = CieColorMatchingTable();
    struct Row {
        int nm;
        double x, y, z;
    };
    const Row rows[] = {{380, 0.0014, 0.0000, 0.0065}, {580, 0.9163, 0.8700, 0.0017}, {780, 0.0, 0.0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nm);
        // Rows lie 5 nm apart from 380, so 580 is row (580 - 380) / 5 = 40.
        const auto& t = table[(row.nm - 380) / 5];
        EXPECT_DOUBLE_EQ(t[0], row.x);
        EXPECT_DOUBLE_EQ(t[1], row.y);
        EXPECT_DOUBLE_EQ(t[2], row.z);
    }
}

// Expected colours computed apart from the code (Rec. 709 primaries and transfer function), at
// tabulated wavelengths and at ones interpolated between rows.
TEST(SpectralColorTable, ColoursOfWavelengths)
{
    const SpectralColorTable table;
    struct Case {
        int nm;
        int red, green, blue;
    };
    // 451, 496, 583 and 777 fall between the 5 nm rows and so exercise the interpolation.
    const Case cases[] = {
        {380, 2, 0, 6},     {450, 91, 0, 229},  {451, 89, 0, 229},  {496, 0, 165, 148},
        {520, 0, 236, 150}, {580, 212, 150, 0}, {583, 221, 141, 0}, {605, 255, 49, 0},
        {620, 241, 0, 42},  {700, 23, 0, 2},    {777, 0, 0, 0},     {780, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nm);
        const COLORREF colour = table.m_colors[c.nm - SpectralColorTable::kFirstNm];
        EXPECT_EQ(Red(colour), c.red);
        EXPECT_EQ(Green(colour), c.green);
        EXPECT_EQ(Blue(colour), c.blue);
    }
}

TEST(SpectralColorTable, ScaledToBrightestAndFullValueKeepsHue)
{
    const SpectralColorTable table;
    int brightest = 0;
    for (COLORREF c : table.m_colors)
        brightest = std::max({brightest, Red(c), Green(c), Blue(c)});
    EXPECT_EQ(brightest, 255);
    EXPECT_NEAR(table.m_scale * 255.0, 1.58322499, 1e-7); // largest component, at 605 nm

    for (int i = 0; i < SpectralColorTable::kSamples; ++i) {
        SCOPED_TRACE(i + SpectralColorTable::kFirstNm);
        const std::uint32_t scaled = ColorRefToHsv(table.m_colors[i]);
        const std::uint32_t full = ColorRefToHsv(table.m_fullValueColors[i]);
        // The packed value has hue in its low byte, saturation in the second and value in the
        // third. Without saturation there is no hue to compare.
        const bool grey = ((scaled >> 8) & 0xFF) == 0;
        // This holds for black samples too, so it stands outside the grey check.
        EXPECT_EQ((full >> 16) & 0xFF, 240u);
        if (!grey) {
            EXPECT_NEAR(static_cast<int>(full & 0xFF), static_cast<int>(scaled & 0xFF), 2);
        }
    }
    EXPECT_TRUE(std::all_of(table.m_flags.begin(), table.m_flags.end(), [](int f) { return f == 1; }));
}

} // namespace
