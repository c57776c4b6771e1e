/*
 * Runs the image operations on tiny images whose results can be worked out by hand: channel
 * mixing, ratio images, histograms, pseudo-colour and peak search. Grey and Colour build the
 * inputs and At reads a result pixel back as a COLORREF. Mixing and ratio tests share a fixture
 * that puts known values into the global settings and restores them afterwards. The histogram,
 * pseudo-colour and peak tests need no settings and stand alone.
 */
#include "ImageOps.h"

#include "ColorUtil.h"
#include "FilterSettings.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 8-bit grey image of `values`, row 0 of the list being the kit's row y = 0 (bottom).
CxImage Grey(DWORD width, DWORD height, const std::vector<int>& values)
{
    CxImage image;
    image.Create(width, height, 8);
    // Pixels fill a row from x = 0 before y goes up: in a 3 x 2 image, value 4 lands at x = 1, y =
    // 1.
    for (DWORD i = 0; i < values.size(); ++i)
        image.SetPixelIndex(long(i % width), long(i / width), BYTE(values[i]));
    return image;
}

// The 24-bit counterpart of Grey, with the same pixel order.
CxImage Colour(DWORD width, DWORD height, const std::vector<COLORREF>& values)
{
    CxImage image;
    image.Create(width, height, 24);
    for (DWORD i = 0; i < values.size(); ++i)
        image.SetPixelColor(long(i % width), long(i / width), values[i]);
    return image;
}

// RGBQUAD has no equality operator, so pixels are compared as COLORREF.
COLORREF At(const CxImage& image, long x, long y) { return CxImage::RGBQUADtoRGB(image.GetPixelColor(x, y)); }

// g_settings outlives a single test, so whatever a test changes there must be undone before the
// next one runs.
class ImageOpsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Copies the whole settings object before the change below; a reference to the snapshot
        // would not be enough to restore from.
        m_saved = *g_settings.Snapshot();
        g_settings.Change([](AppSettings& s) {
            s.MIXED_PERCENT = 50;
            s.RATIO_MIN = 0.25;
            s.RATIO_MAX = 4.0;
        });
        // Phase grey, FL1 blue, FL2 red.
        m_filters.color[0] = 0;
        m_filters.color[1] = 1;
        m_filters.color[2] = 3;
    }
    void TearDown() override
    {
        // Also undoes changes made inside a test body, such as the empty ratio scale in
        // RatioImage.
        g_settings.Change([this](AppSettings& s) { s = m_saved; });
    }

    AppSettings m_saved;
    CFilterSettings m_filters;
};

TEST_F(ImageOpsTest, CompositeTints)
{
    EXPECT_EQ(GetCompositeTint(m_filters, 0), RGB(127, 127, 127));
    EXPECT_EQ(GetCompositeTint(m_filters, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetCompositeTint(m_filters, 2), RGB(255, 0, 0));
    m_filters.color[2] = 7;
    EXPECT_EQ(GetCompositeTint(m_filters, 2), RGB(255, 255, 255));
    // The custom colour wins once its flag is set, although color[2] still holds 7.
    m_filters.useCustom[2] = 1;
    m_filters.colorCustom[2] = RGB(1, 2, 3);
    EXPECT_EQ(GetCompositeTint(m_filters, 2), RGB(1, 2, 3));
}

TEST_F(ImageOpsTest, MixChannelsAveraged)
{
    const CxImage phase = Grey(2, 1, {255, 0});
    const CxImage fl1 = Grey(2, 1, {255, 100});
    const CxImage fl2 = Grey(2, 1, {0, 50});
    const CxImage dim = Grey(2, 1, {100, 40});
    const CxImage black = Grey(2, 1, {0, 0});
    const CxImage colour = Colour(2, 1, {RGB(10, 20, 30), RGB(200, 100, 50)});
    const CxImage wrongDepth = Colour(2, 1, {RGB(255, 255, 255), RGB(255, 255, 255)});

    // a, b and c are channel slots 0 to 2, which take 8-bit images; colour takes a 24-bit one.
    // left and right are the expected pixels at x = 0 and x = 1.
    struct Case {
        const char* name;
        const CxImage *a, *b, *c, *colour;
        bool normalise;
        COLORREF left, right;
    };
    const Case cases[] = {
        {"colour only: unchanged", nullptr, nullptr, nullptr, &colour, true, RGB(10, 20, 30), RGB(200, 100, 50)},
        {"phase 255 and FL1 255 averaged", &phase, &fl1, nullptr, nullptr, false, RGB(63, 63, 191), RGB(0, 0, 50)},
        {"normalised: 100 counts as 255", nullptr, &dim, nullptr, nullptr, true, RGB(0, 0, 255), RGB(0, 0, 102)},
        {"not normalised", nullptr, &dim, nullptr, nullptr, false, RGB(0, 0, 100), RGB(0, 0, 40)},
        {"normalised black stays black", &black, nullptr, nullptr, nullptr, true, RGB(0, 0, 0), RGB(0, 0, 0)},
        {"24-bit image in a channel slot is ignored", &wrongDepth, nullptr, &fl2, nullptr, false, RGB(0, 0, 0),
         RGB(50, 0, 0)},
        {"three channels and colour", &phase, &fl1, &fl2, &colour, false, RGB(34, 36, 103), RGB(62, 25, 37)},
    };
    // Each image is tinted, summed and divided by the number of images used, dropping the
    // fraction. Last row, left pixel: red (127 + 0 + 0 + 10) / 4 = 34, green (127 + 20) / 4 = 36,
    // blue (127 + 255 + 30) / 4 = 103. An ignored image does not count in the divisor, so FL2's 50
    // stays 50.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CxImage result;
        ASSERT_TRUE(MixChannelsAveraged(2, 1, k.a, k.b, k.c, k.colour, &result, m_filters, k.normalise));
        EXPECT_EQ(result.GetBpp(), 24);
        EXPECT_EQ(At(result, 0, 0), k.left);
        EXPECT_EQ(At(result, 1, 0), k.right);
    }
    CxImage result;
    EXPECT_FALSE(MixChannelsAveraged(2, 1, nullptr, nullptr, nullptr, nullptr, &result, m_filters, true));
    // Both images sit in slots of the wrong depth, so neither counts and nothing is left to mix.
    EXPECT_FALSE(MixChannelsAveraged(2, 1, &wrongDepth, nullptr, nullptr, &phase, &result, m_filters, true));
}

TEST_F(ImageOpsTest, MixChannelsAutoLevel)
{
    CxImage result;
    // Fewer than 2000 component values: the largest sum becomes 255.
    const CxImage colour = Colour(2, 1, {RGB(100, 50, 0), RGB(20, 0, 0)});
    // The largest sum is 100, so the factor is 2.55: 50 becomes 127.5 and 20 becomes 51.
    ASSERT_TRUE(MixChannelsAutoLevel(2, 1, nullptr, nullptr, nullptr, &colour, &result, m_filters));
    EXPECT_EQ(At(result, 0, 0), RGB(255, 128, 0)); // 127.5 rounds to even
    EXPECT_EQ(At(result, 1, 0), RGB(51, 0, 0));

    // Sums add up before stretching: FL1 and FL2 both 100 on one pixel.
    const CxImage fl = Grey(1, 1, {100});
    // FL1 adds 100 to blue and FL2 adds 100 to red. There is no division by the image count, so
    // both reach 255.
    ASSERT_TRUE(MixChannelsAutoLevel(1, 1, nullptr, &fl, &fl, nullptr, &result, m_filters));
    EXPECT_EQ(At(result, 0, 0), RGB(255, 0, 255));

    // 6000 component values: the brightest 3 set the level, the one above it clips to 255.
    std::vector<COLORREF> pixels(2000, RGB(10, 10, 10));
    // Pixel 7 supplies three values of 200 and pixel 8 one of 250. The third brightest value is
    // therefore 200, and the background becomes 10 x 255 / 200 = 12.75, rounded to 13.
    pixels[7] = RGB(200, 200, 200);
    pixels[8] = RGB(0, 0, 250);
    const CxImage large = Colour(40, 50, pixels);
    ASSERT_TRUE(MixChannelsAutoLevel(40, 50, nullptr, nullptr, nullptr, &large, &result, m_filters));
    EXPECT_EQ(At(result, 7, 0), RGB(255, 255, 255));
    EXPECT_EQ(At(result, 8, 0), RGB(0, 0, 255));
    EXPECT_EQ(At(result, 0, 0), RGB(13, 13, 13));

    const CxImage black = Grey(2, 1, {0, 0});
    // A largest sum of 0 offers nothing to stretch by; the call still succeeds and leaves black.
    ASSERT_TRUE(MixChannelsAutoLevel(2, 1, &black, nullptr, nullptr, nullptr, &result, m_filters));
    EXPECT_EQ(At(result, 0, 0), RGB(0, 0, 0));
    EXPECT_FALSE(MixChannelsAutoLevel(2, 1, nullptr, nullptr, nullptr, nullptr, &result, m_filters));
}

TEST_F(ImageOpsTest, RatioImage)
{
    // Camera order: the first row is the top row (kit row y = 1 of a 2-row image).
    const std::vector<WORD> first = {0x0010, 0x000F, 0x0100, 0x0040};
    // The 12-bit value sits above the low four bits, so first reads 1, 0, 16, 4 and second 2, 255,
    // 16, 0. The ratio is second / first on a logarithmic scale: ratio 2 on 0.25..4 gives log(8) /
    // log(16) = 3/4, and 0.75 x 255 rounds to 191.
    const std::vector<WORD> second = {0x0020, 0x0FF0, 0x0100, 0x0000};
    CxImage result;
    ASSERT_TRUE(CreateRatioImage(2, 2, first.data(), 0, second.data(), 0, &result));
    EXPECT_EQ(At(result, 0, 1), GetRatioPaletteEntry(191)); // ratio 2: three quarters up the scale
    EXPECT_EQ(At(result, 1, 1), RGB(0, 0, 0)); // first value 0
    EXPECT_EQ(At(result, 0, 0), GetRatioPaletteEntry(128)); // ratio 1: the middle
    EXPECT_EQ(At(result, 1, 0), RGB(0, 0, 0)); // second value 0

    // Thresholds compare the 12-bit values.
    ASSERT_TRUE(CreateRatioImage(2, 2, first.data(), 2, second.data(), 0, &result));
    EXPECT_EQ(At(result, 0, 1), RGB(0, 0, 0));
    EXPECT_EQ(At(result, 0, 0), GetRatioPaletteEntry(128));
    // Now the second image decides: its 16 is under 17, though the first image passes.
    ASSERT_TRUE(CreateRatioImage(2, 2, first.data(), 0, second.data(), 17, &result));
    EXPECT_EQ(At(result, 0, 0), RGB(0, 0, 0));

    // An empty ratio scale shows black instead of dividing by zero.
    g_settings.Change([](AppSettings& s) { s.RATIO_MIN = s.RATIO_MAX = 1.0; });
    ASSERT_TRUE(CreateRatioImage(2, 2, first.data(), 0, second.data(), 0, &result));
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 2; ++x)
            EXPECT_EQ(At(result, x, y), RGB(0, 0, 0));

    EXPECT_FALSE(CreateRatioImage(2, 2, nullptr, 0, second.data(), 0, &result));
    EXPECT_FALSE(CreateRatioImage(2, 2, first.data(), 0, second.data(), 0, nullptr));
}

TEST(Histogram, CountsPaletteIndices)
{
    CxImage image = Grey(3, 2, {5, 5, 7, 5, 200, 7});
    // A reversed palette: the bins follow the index, not the grey it shows.
    RGBQUAD palette[256];
    // Index 5 shows as grey 250, so counting by displayed grey would fill bin 250, which must stay
    // 0.
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{BYTE(255 - i), BYTE(255 - i), BYTE(255 - i), 0};
    image.SetPalette(palette, 256);
    DWORD bins[256];
    EXPECT_EQ(ComputeHistogram(image, bins), 3u);
    EXPECT_EQ(bins[5], 3u);
    EXPECT_EQ(bins[7], 2u);
    EXPECT_EQ(bins[200], 1u);
    EXPECT_EQ(bins[250], 0u);
    // An image without pixels must still clear the bins, which hold the counts of the previous
    // call.
    EXPECT_EQ(ComputeHistogram(CxImage(), bins), 0u);
    EXPECT_EQ(bins[5], 0u);
}

TEST(Histogram, AutoLevels)
{
    // counts lists pairs of bin and pixel count; bins not listed stay 0.
    struct Case {
        const char* name;
        std::vector<std::pair<int, DWORD>> counts;
        int low, high;
    };
    const Case cases[] = {
        {"one bin: no range", {{40, 1000}}, 0, 255},
        {"0.5 % below low, 0.05 % above high", {{10, 5}, {100, 989}, {200, 6}}, 100, 200},
        {"six dark pixels of 1000 set low", {{10, 6}, {100, 988}, {200, 6}}, 10, 200},
        {"empty histogram", {}, 0, 255},
        {"bright tail, its count rounded to even", {{0, 10}, {50, 4987}, {254, 1}, {255, 2}}, 50, 254},
    };
    // Each level is the first bin, counted from its end, where the running count exceeds the tail.
    // In the last row, 0.05 % of 5000 is 2.5, rounded to 2: bin 255 holds just 2, so bin 254 sets
    // high. If low and high do not form a range, the result is 0..255.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        DWORD bins[256] = {};
        for (const auto& [bin, count] : k.counts)
            bins[bin] = count;
        // Starting at -1, which no row expects, shows up a call that leaves its outputs unset.
        int low = -1, high = -1;
        FindAutoLevels(bins, low, high);
        EXPECT_EQ(low, k.low);
        EXPECT_EQ(high, k.high);
    }
}

TEST(PseudoColor, PaletteBecomesPixelColours)
{
    CxImage image = Grey(2, 1, {0, 255});
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = CxImage::RGBtoRGBQUAD(GetRatioPaletteEntry(i));
    // The conversion works in place, which is why the same call on the same image is refused
    // further down.
    ASSERT_TRUE(ApplyPseudoColor(&image, palette));
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(At(image, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(At(image, 1, 0), RGB(255, 255, 255));
    EXPECT_FALSE(ApplyPseudoColor(&image, palette)); // already 24 bits
    EXPECT_FALSE(ApplyPseudoColor(nullptr, palette));
    CxImage grey = Grey(1, 1, {3});
    EXPECT_FALSE(ApplyPseudoColor(&grey, nullptr));
    CxImage empty;
    EXPECT_FALSE(ApplyPseudoColor(&empty, palette));
}

TEST(Peaks, RawPeak)
{
    struct Case {
        const char* name;
        std::vector<double> x, y;
        int peak;
    };
    // A maximum at either end is not taken as a peak; the sample at index n / 2 is returned
    // instead, x[2] = 30 for both four and five samples. Halves round to even, so 2.5 gives 2.
    const Case cases[] = {
        {"none", {}, {}, 0},
        {"one sample", {2.5}, {1}, 2},
        {"first of equal maxima", {10, 20, 30, 40}, {1, 5, 5, 2}, 20},
        {"maximum at the last sample: middle", {10, 20, 30, 40, 50}, {1, 2, 3, 4, 9}, 30},
        {"maximum at the first sample: middle", {10, 20, 30, 40}, {9, 2, 3, 4}, 30},
        {"rounded to even", {1.5, 2.5, 3.5}, {0, 1, 0}, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(FindRawPeak(int(k.x.size()), k.x.data(), k.y.data()), k.peak);
    }
}

TEST(Peaks, FittedPeakOfAFocusScan)
{
    std::vector<double> x, y;
    // Samples lie 4 apart, so the one nearest the true centre of 2994.3 is 2996, off by 1.7. The
    // tolerance of 1.0 therefore fails a result that merely picks the highest sample.
    for (double z = 2900; z <= 3100; z += 4) {
        x.push_back(z);
        const double d = (z - 2994.3) / 50;
        y.push_back(300 + 2000 * std::exp(-d * d));
    }
    EXPECT_NEAR(FindFittedPeak(int(x.size()), x.data(), y.data()), 2994.3, 1.0);
    EXPECT_DOUBLE_EQ(LogBase(8.0, 2.0), 3.0);
}

} // namespace
