/*
 * Checks how the transform settings become 256-entry palettes, by setting switches and bounds and
 * reading back single levels. BuildPalette covers saturation, screening and histogram stretch,
 * BuildTintPalette the pseudo colour, and BuildTonePalette the stretch. The builders return null
 * when nothing calls for a palette, unless the first two are forced with true. Rounding of the
 * stretched levels rests on ClampRound, which is tested first.
 */
#include "TransformParam.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Colours stand in the order of RGBQUAD, blue first, so {255, 0, 0, 255} means pure red at level
// 255.
struct Entry {
    int level;
    int blue, green, red;
};

} // namespace

TEST(TransformParam, ClampRoundClampsAndRoundsHalvesToEven)
{
    EXPECT_EQ(ClampRound(-3.0, 0, 255), 0);
    EXPECT_EQ(ClampRound(300.0, 0, 255), 255);
    // A tie goes to the even neighbour: 127.5 rises to 128, while 126.5 falls to 126.
    EXPECT_EQ(ClampRound(127.5, 0, 255), 128);
    EXPECT_EQ(ClampRound(126.5, 0, 255), 126);
    EXPECT_EQ(ClampRound(10.4, 0, 255), 10);
}

TEST(TransformParam, PalettesFollowSaturationScreeningStretchAndTint)
{
    const struct {
        const char* name;
        std::function<void(TransformParam&)> set;
        bool tint;
        std::vector<Entry> entries;
    } cases[] = {
        {"defaults forced", [](TransformParam&) {}, false, {{0, 0, 0, 0}, {77, 77, 77, 77}, {255, 255, 255, 255}}},
        {"saturation", [](TransformParam& t) { t.Saturation = 1; }, false, {{254, 254, 254, 254}, {255, 0, 0, 255}}},
        {"saturation threshold 200",
         [](TransformParam& t) {
             // The threshold itself already counts as saturated: 199 stays grey and 200 turns red.
             t.Saturation = 1;
             t.SaturationThreshold = 200;
         },
         false,
         {{199, 199, 199, 199}, {200, 0, 0, 200}}},
        {"screening 100..150",
         [](TransformParam& t) {
             // Both bounds belong to the screened range. Levels inside keep their value in blue
             // and lose green and red.
             t.Screening = 1;
             t.ScreeningLow = 100;
             t.ScreeningHigh = 150;
         },
         false,
         {{99, 99, 99, 99}, {100, 100, 0, 0}, {128, 128, 0, 0}, {150, 150, 0, 0}, {151, 151, 151, 151}}},
        {"stretch 50..100",
         [](TransformParam& t) {
             // Level 75 gives (75 - 50) / (100 - 50) * 255 = 127.5, which rounds to 128. Levels
             // outside the bounds are clamped to 0 and 255.
             t.Histogram = 1;
             t.HistogramLow = 50;
             t.HistogramHigh = 100;
         },
         false,
         {{0, 0, 0, 0}, {50, 0, 0, 0}, {75, 128, 128, 128}, {100, 255, 255, 255}, {200, 255, 255, 255}}},
        {"stretch with equal bounds",
         [](TransformParam& t) {
             // Equal bounds leave no span to divide by, so the stretch becomes a step: up to and
             // including 100 the minimum, from 101 the maximum.
             t.Histogram = 1;
             t.HistogramLow = t.HistogramHigh = 100;
             t.HistogramMin = 10;
             t.HistogramMax = 240;
         },
         false,
         {{0, 10, 10, 10}, {100, 10, 10, 10}, {101, 240, 240, 240}, {255, 240, 240, 240}}},
        {"tint ignores saturation and screening",
         [](TransformParam& t) {
             t.Pseudo = 1;
             t.PseudoColor = 0x00FF00;
             t.Saturation = 1;
             t.Screening = 1;
         },
         true,
         {{0, 0, 0, 0}, {128, 0, 128, 0}, {255, 0, 255, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row keeps the switches of one case out of the next.
        TransformParam t;
        c.set(t);
        const RGBQUAD* p = c.tint ? t.BuildTintPalette(true) : t.BuildPalette(true);
        ASSERT_NE(p, nullptr);
        for (const Entry& e : c.entries) {
            SCOPED_TRACE(e.level);
            EXPECT_EQ(p[e.level].rgbBlue, e.blue);
            EXPECT_EQ(p[e.level].rgbGreen, e.green);
            EXPECT_EQ(p[e.level].rgbRed, e.red);
            EXPECT_EQ(p[e.level].rgbReserved, 0);
        }
    }
}

TEST(TransformParam, BuildsOnlyWhenAskedOrNeeded)
{
    TransformParam t;
    EXPECT_EQ(t.BuildPalette(false), nullptr);
    EXPECT_EQ(t.BuildTintPalette(false), nullptr) << "Pseudo off: exactly BuildPalette";
    EXPECT_EQ(t.BuildTonePalette(), nullptr);
    t.Pseudo = 1;
    EXPECT_EQ(t.BuildPalette(false), nullptr) << "Pseudo plays no part";
    EXPECT_NE(t.BuildTintPalette(false), nullptr);
    t.Histogram = 1;
    t.HistogramLow = 50;
    t.HistogramHigh = 100;
    // The tone palette appears once Histogram is on; the Pseudo switch set earlier did not bring
    // it about.
    const RGBQUAD* tone = t.BuildTonePalette();
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone[75].rgbRed, 128);
}

TEST(TransformParam, CopyTakesValuesNameAndChannelAndResetKeepsOrRestores)
{
    TransformParam t;
    t.Saturation = 1;
    t.SaturationThreshold = 90;
    t.HistogramMax = 200;
    t.Pseudo = 1;
    t.channel = 3;
    t.name = "FL2";
    const TransformParam copy = t;
    EXPECT_TRUE(copy.SameValues(t));

    // Reset(false) clears the four switches but keeps thresholds and channel; Reset(true) puts
    // those back to their defaults too.
    t.Reset(false);
    EXPECT_EQ(t.Saturation + t.Screening + t.Histogram + t.Pseudo, 0);
    EXPECT_EQ(t.SaturationThreshold, 90);
    EXPECT_EQ(t.channel, 3);
    t.Reset(true);
    EXPECT_EQ(t.SaturationThreshold, 255);
    EXPECT_EQ(t.HistogramMax, 255);
    EXPECT_EQ(t.channel, 1);
}
