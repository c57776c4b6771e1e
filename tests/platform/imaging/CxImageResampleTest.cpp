/*
 * Checks Resample against small pixel tables worked out by hand, and what an image keeps when it
 * is resampled in place. A table is built into an image, resampled into a second one and read
 * back. Image rows run bottom-up while the tables start at the top, so both building and reading
 * flip y.
 */
#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ResampleCase {
    const char* what;
    DWORD bpp;
    std::vector<std::vector<int>> from; // rows from the top; 24-bit: the red component, green = 2 x red
    long width, height;
    std::vector<std::vector<int>> expected;
};

CxImage FromRows(const ResampleCase& c)
{
    CxImage image;
    image.Create(static_cast<DWORD>(c.from[0].size()), static_cast<DWORD>(c.from.size()), c.bpp);
    const long h = static_cast<long>(c.from.size());
    for (long r = 0; r < h; ++r)
        for (long x = 0; x < static_cast<long>(c.from[r].size()); ++x) {
            const BYTE v = static_cast<BYTE>(c.from[r][x]);
            // At 24 bits green gets half of red and blue stays 0, so 200 is stored as red 200,
            // green 100.
            if (c.bpp == 8)
                image.SetPixelIndex(x, h - 1 - r, v);
            else
                image.SetPixelColor(x, h - 1 - r, RGBQUAD{0, static_cast<BYTE>(v / 2), v, 0});
        }
    return image;
}

TEST(CxImageResample, ModeOneAveragesWhenShrinkingAndInterpolatesWhenEnlarging)
{
    // Shrinking weighs pixels by the share covered: six to four means 1.5 source pixels each, so
    // the first is (0 + 30 x 0.5) / 1.5 = 10. Enlarging goes by pixel centres: two to four puts
    // them at -0.25, 0.25, 0.75 and 1.25, giving 0, 25, 75, 100 with the ends held at the edge.
    const ResampleCase cases[] = {
        {"halve by means",
         8,
         {{0, 4, 100, 100}, {8, 12, 100, 100}, {1, 1, 7, 9}, {1, 1, 9, 7}},
         2,
         2,
         {{6, 100}, {1, 8}}},
        {"a third in width, fractional cover", 8, {{0, 30, 60, 90, 120, 150}}, 4, 1, {{10, 50, 100, 140}}},
        {"double across, edges repeat", 8, {{0, 100}}, 4, 1, {{0, 25, 75, 100}}},
        {"same size copies", 8, {{1, 2}, {3, 4}}, 2, 2, {{1, 2}, {3, 4}}},
        {"colour, each component", 24, {{200, 100}, {50, 10}}, 1, 1, {{90}}},
        {"colour, enlarged down", 24, {{0}, {200}}, 1, 4, {{0}, {50}, {150}, {200}}},
    };
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CxImage image = FromRows(c);
        CxImage out;
        ASSERT_TRUE(image.Resample(c.width, c.height, 1, &out));
        ASSERT_EQ(out.GetBpp(), c.bpp);
        ASSERT_EQ(out.GetWidth(), static_cast<DWORD>(c.width));
        ASSERT_EQ(out.GetHeight(), static_cast<DWORD>(c.height));
        std::vector<std::vector<int>> got;
        for (long y = c.height - 1; y >= 0; --y) {
            std::vector<int>& row = got.emplace_back();
            for (long x = 0; x < c.width; ++x) {
                const RGBQUAD p = out.GetPixelColor(x, y);
                row.push_back(c.bpp == 8 ? out.GetPixelIndex(x, y) : p.rgbRed);
                // The margin of 1 allows for red and green being rounded separately.
                if (c.bpp == 24) {
                    EXPECT_NEAR(p.rgbGreen, p.rgbRed / 2, 1);
                }
            }
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(image.GetWidth(), c.from[0].size()) << "the source stays as it was";
    }
}

TEST(CxImageResample, KeepsThePaletteAndWorksInPlace)
{
    CxImage image;
    ASSERT_TRUE(image.Create(13, 7, 8));
    RGBQUAD pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), static_cast<BYTE>(i), 0};
    image.SetPalette(pal, 256);
    // Entry 77 is blue 178, green 38, red 77, so a palette reset to grey would show.
    const RGBQUAD entry = image.GetPaletteColor(77);
    ASSERT_TRUE(image.Resample(5, 3));
    EXPECT_EQ(image.GetWidth(), 5u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetPaletteColor(77), entry);
    EXPECT_FALSE(image.Resample(4, 4, 0)) << "only mode 1";
    EXPECT_FALSE(image.Resample(0, 4));
    EXPECT_EQ(image.GetWidth(), 5u);
}

} // namespace
