// The pane images per pixel: the channel's palette rules, the ratio image both ways, the mix, and
// frames that do not fit.
#include "PaneComposition.h"

#include "ColorUtil.h"
#include "Settings.h"
#include "model/FilterSettings.h"
#include "model/TransformParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pane_composition;

namespace {

// Reads the bottom row, which is the only row of the one-row images used here, and converts the
// colour so that it can be compared with RGB().
COLORREF At(const CxImage& image, long x) { return CxImage::RGBQUADtoRGB(image.GetPixelColor(x, 0)); }

// One row of samples whose high bytes are the levels given.
struct Row {
    // Each level is stored in the high byte of a sample, so 77 becomes 0x4D00 and the low byte
    // stays zero.
    explicit Row(std::vector<int> levels)
    {
        for (int l : levels)
            samples.push_back(static_cast<std::uint16_t>(l << 8));
    }
    // The frame only points into samples and does not own them, so the Row must outlive every use
    // of the frame. The width is the number of levels and the height is 1.
    Frame AsFrame() const { return {samples.data(), samples.size(), static_cast<int>(samples.size()), 1}; }
    std::vector<std::uint16_t> samples;
};

// Shares filter colours among the tests and pins the global settings that the composition reads.
// The settings outlive a test, hence the copy taken in SetUp and put back in TearDown.
class PaneCompositionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the change below, or TearDown would restore the test's
        // own values.
        m_saved = *g_settings.Snapshot();
        g_settings.Change([](AppSettings& s) {
            s.MIXED_PERCENT = 100;
            // The limits are reciprocal, so on the logarithmic scale they lie at equal distances
            // from a ratio of 1: about -0.602 and +0.602. A ratio and its inverse then fall on
            // mirrored places of the palette.
            s.RATIO_MIN = 0.25;
            s.RATIO_MAX = 4.0;
        });
        // Phase grey, FL1 green, FL2 red.
        filters.color[0] = 0;
        filters.color[1] = 2;
        filters.color[2] = 3;
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = m_saved; });
    }

    CFilterSettings filters;
    AppSettings m_saved;
};

} // namespace

TEST_F(PaneCompositionTest, ChannelPaletteRulesPerPixel)
{
    struct Case {
        const char* what;
        int channel;
        int resolution;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*setup)(TransformParam&);
        int level;
        COLORREF want;
    };
    const Case cases[] = {
        {"plain grey", 2, 1, [](TransformParam&) {}, 77, RGB(77, 77, 77)},
        {"tone curve stretches", 2, 1,
         [](TransformParam& p) {
             // Level 128 maps to (128 - 64) x 255 / (192 - 64) = 127.5, which is rounded up to
             // 128. The next case lies below the low limit and is clamped to the minimum.
             p.Histogram = 1;
             p.HistogramLow = 64;
             p.HistogramHigh = 192;
         },
         128, RGB(128, 128, 128)},
        {"tone curve below low gives min", 2, 1,
         [](TransformParam& p) {
             p.Histogram = 1;
             p.HistogramLow = 64;
             p.HistogramHigh = 192;
         },
         40, RGB(0, 0, 0)},
        {"saturation at the condition's level 247", 2, 0,
         [](TransformParam& p) {
             // The level that decides comes from the resolution code, not from the record: 250 is
             // over 247 and turns red, although the record's threshold of 255 would leave it grey.
             p.Saturation = 1;
             p.SaturationThreshold = 255;
         },
         250, RGB(250, 0, 0)},
        {"below the condition's level stays grey", 2, 0,
         [](TransformParam& p) {
             p.Saturation = 1;
             p.SaturationThreshold = 255;
         },
         246, RGB(246, 246, 246)},
        {"level 255 codes leave 250 grey", 3, 3,
         [](TransformParam& p) {
             // The reverse of the cases above: the record's 100 would mark level 250, but the
             // code's level of 255 does not.
             p.Saturation = 1;
             p.SaturationThreshold = 100;
         },
         250, RGB(250, 250, 250)},
        {"screening decides on the raw level", 2, 1,
         [](TransformParam& p) {
             // Level 120 lies in the band 100 to 150, so the pixel turns blue. The curve maps it
             // to 120 x 255 / 127, rounded to 241, which is outside the band, so a decision made
             // after the curve would leave it grey. The blue itself carries the curve's 241.
             p.Screening = 1;
             p.ScreeningLow = 100;
             p.ScreeningHigh = 150;
             p.Histogram = 1;
             p.HistogramLow = 0;
             p.HistogramHigh = 127;
         },
         120, RGB(0, 0, 241)},
        {"tint in the display colour", 2, 1, [](TransformParam& p) { p.Pseudo = 1; }, 128, RGB(0, 128, 0)},
        {"FL2 tint red", 3, 1, [](TransformParam& p) { p.Pseudo = 1; }, 200, RGB(200, 0, 0)},
        {"Ph never tinted", 1, 1, [](TransformParam& p) { p.Pseudo = 1; }, 90, RGB(90, 90, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh record, so no setting carries over from the case before.
        TransformParam param;
        c.setup(param);
        Row row({c.level});
        auto image = ChannelImage(row.AsFrame(), &param, c.channel, filters, true, SaturationLevel(c.resolution));
        ASSERT_TRUE(image);
        // Eight bits per pixel means that the rules act on the palette: one entry per level, with
        // the pixels holding the levels.
        EXPECT_EQ(image->GetBpp(), 8u);
        EXPECT_EQ(At(*image, 0), c.want);
    }
}

TEST_F(PaneCompositionTest, RatioImageBothWaysAndItsBlackPixels)
{
    // FL1 / FL2 = 2 at pixel 0; pixel 1 has an FL1 sample below 16; pixel 2 an FL2 sample below 16.
    const std::vector<std::uint16_t> fl1{0x8000, 0x000F, 0x4000};
    // 0x8000 / 0x4000 is 2, and 0x000F is 15, just under the limit of 16. Pixels 1 and 2 put the
    // weak sample once in each channel, so one of them is the numerator and the other the
    // denominator whichever way the ratio is taken.
    const std::vector<std::uint16_t> fl2{0x4000, 0x4000, 0x000F};
    const Frame f1{fl1.data(), fl1.size(), 3, 1};
    const Frame f2{fl2.data(), fl2.size(), 3, 1};
    auto forward = RatioImage(f1, f2, 0, 0, 0);
    auto backward = RatioImage(f1, f2, 1, 0, 0);
    ASSERT_TRUE(forward && backward);
    // The palette works on logarithms. The ratios 2 and 0.5 give about +0.301 and -0.301, both
    // well inside the limits of ±0.602, so neither is clamped and the two colours must differ.
    const double lo = std::log10(0.25), hi = std::log10(4.0);
    EXPECT_EQ(At(*forward, 0), GetRatioPaletteColor(std::log10(2.0), lo, hi));
    EXPECT_EQ(At(*backward, 0), GetRatioPaletteColor(std::log10(0.5), lo, hi));
    EXPECT_NE(At(*forward, 0), At(*backward, 0));
    for (int x = 1; x < 3; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(At(*forward, x), RGB(0, 0, 0));
        EXPECT_EQ(At(*backward, x), RGB(0, 0, 0));
    }
    // A threshold above the numerator blacks it out.
    auto thresholded = RatioImage(f1, f2, 0, 4095, 0);
    // The sample 0x8000 is 2048 once shifted down to 12 bits, which is below 4095. Compared
    // unshifted, 32768 would pass the threshold and the pixel would keep its colour.
    ASSERT_TRUE(thresholded);
    EXPECT_EQ(At(*thresholded, 0), RGB(0, 0, 0));
    // The direction is 0 or 1; a value on either side gives no image rather than a default
    // direction.
    EXPECT_FALSE(RatioImage(f1, f2, -1, 0, 0));
    EXPECT_FALSE(RatioImage(f1, f2, 2, 0, 0));
}

TEST_F(PaneCompositionTest, SlotsMixOrKeepTheSingleChannel)
{
    Row ph({100});
    Row fl1({200});
    Row fl2({60});
    TransformParam params[3];
    struct Case {
        const char* what;
        bool on[3];
        bool fl1Missing;
        // The expected word has one hexadecimal digit per channel that went into the image: 0x001
        // for Ph, 0x010 for FL1 and 0x100 for FL2.
        int word;
        int bpp;
        COLORREF want;
    };
    // The mixes are plain averages. Ph 100 in grey with FL1 200 in green gives (100 + 0) / 2 = 50
    // in red and blue and (100 + 200) / 2 = 150 in green. FL1 200 with FL2 60 gives 60 / 2 = 30 in
    // red and 200 / 2 = 100 in green.
    const Case cases[] = {
        {"Ph alone keeps its grey ramp", {true, false, false}, false, 0x001, 8, RGB(100, 100, 100)},
        {"Ph and FL1 averaged", {true, true, false}, false, 0x011, 24, RGB(50, 150, 50)},
        {"FL1 and FL2 averaged in their colours", {false, true, true}, false, 0x110, 24, RGB(30, 100, 0)},
        {"a point lacking FL1 shows Ph alone", {true, true, false}, true, 0x001, 8, RGB(100, 100, 100)},
        {"nothing on gives nothing", {false, false, false}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlotInput in;
        in.frames[0] = ph.AsFrame();
        // An empty frame stands for a channel that is switched on but was not recorded. It must
        // count neither in the word nor in the divisor, or Ph would come out at half its level.
        in.frames[1] = c.fl1Missing ? Frame{} : fl1.AsFrame();
        in.frames[2] = fl2.AsFrame();
        for (int i = 0; i < 3; ++i) {
            in.params[i] = &params[i];
            in.on[i] = c.on[i];
        }
        SlotResult r = ComposeSlot(in, filters);
        EXPECT_EQ(r.word, c.word);
        // A depth of 0 in the table marks the case in which no image is expected.
        if (c.bpp == 0) {
            EXPECT_FALSE(r.image);
            continue;
        }
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->GetBpp(), static_cast<DWORD>(c.bpp));
        EXPECT_EQ(At(*r.image, 0), c.want);
    }
}

TEST_F(PaneCompositionTest, RatioAloneIsShownUnchanged)
{
    const std::vector<std::uint16_t> fl1{0x8000, 0x1000};
    const std::vector<std::uint16_t> fl2{0x4000, 0x4000};
    // Direction 1 is FL2 / FL1, so the pixels hold 0.5 and 4; the second lies exactly on the upper
    // limit.
    auto ratio = RatioImage({fl1.data(), 2, 2, 1}, {fl2.data(), 2, 2, 1}, 1, 0, 0);
    ASSERT_TRUE(ratio);
    SlotInput in;
    // The slot gets only a pointer, so the ratio image stays owned by the test and has to live
    // until after the comparison. No channel is switched on, which leaves nothing to mix with it.
    in.ratio = ratio.get();
    SlotResult r = ComposeSlot(in, filters);
    ASSERT_TRUE(r.image);
    for (long x = 0; x < 2; ++x)
        EXPECT_EQ(At(*r.image, x), At(*ratio, x));
}

TEST_F(PaneCompositionTest, FramesThatDoNotFitAreNeverRead)
{
    // A set keeps one size per objective: a record may claim more samples than were delivered.
    const std::vector<std::uint16_t> short4(4, 0x8000);
    TransformParam param;
    struct Case {
        const char* what;
        Frame frame;
    };
    // The first case claims 3 x 2 = 6 samples and holds 4. The other cases have no data or a
    // dimension that is zero or negative, so the sample count alone cannot decide whether a frame
    // may be read.
    const Case cases[] = {
        {"fewer samples than width x height", {short4.data(), short4.size(), 3, 2}},
        {"no samples", {nullptr, 0, 2, 2}},
        {"zero width", {short4.data(), short4.size(), 0, 2}},
        {"negative height", {short4.data(), short4.size(), 2, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ChannelImage(c.frame, &param, 2, filters, true, 255));
        EXPECT_FALSE(RatioImage(c.frame, c.frame, 0, 0, 0));
        SlotInput in;
        // The bad frame is the only channel switched on, so refusing it must leave the slot
        // without an image.
        in.frames[1] = c.frame;
        in.on[1] = true;
        EXPECT_FALSE(ComposeSlot(in, filters).image);
    }
    const Frame fits{short4.data(), short4.size(), 2, 2};
    // Both frames hold four valid samples and differ only in shape, 2 x 2 against 4 x 1. Equal
    // sample counts are therefore not enough for a ratio.
    const Frame other{short4.data(), short4.size(), 4, 1};
    EXPECT_FALSE(RatioImage(fits, other, 0, 0, 0)) << "frames of different sizes";
}
