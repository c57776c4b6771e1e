// The rules of the viewer's channel and tool buttons: colour families, captions, the channel-mix
// code, point-slot colours and the Z-step list.
#include "ImageViewerButtons.h"
#include "ImageViewerDlg.h"
#include "Settings.h"
#include "model/FilterSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer_buttons;

TEST(ViewerButtons, ColourFamiliesAndTheRatioButtonsFreeColour)
{
    // Colours 1 to 3 own three consecutive bitmaps each, starting at 489 + 3 * (index - 1). Index
    // 0 and an out-of-range one such as 7 both take the family at 498.
    const struct {
        int index;
        BitmapFamily family;
    } families[] = {
        {1, {489, 490, 491}}, {2, {492, 493, 494}}, {3, {495, 496, 497}}, {0, {498, 499, 500}}, {7, {498, 499, 500}}};
    for (const auto& f : families) {
        SCOPED_TRACE(f.index);
        EXPECT_EQ(ChannelFamily(f.index), f.family);
    }
    // The Ratio buttons take the family of the colour neither FL1 nor FL2 uses.
    const struct {
        int fl1, fl2;
        BitmapFamily ratio;
    } ratios[] = {{2, 3, {489, 490, 491}}, {1, 2, {495, 496, 497}}, {1, 3, {492, 493, 494}}};
    for (const auto& r : ratios) {
        SCOPED_TRACE(testing::Message() << "FL1 " << r.fl1 << ", FL2 " << r.fl2);
        CFilterSettings filters;
        filters.color[1] = r.fl1;
        filters.color[2] = r.fl2;
        // Slot 4 is the ratio. With FL1 on 2 and FL2 on 3 the free colour is 1, whose family
        // starts at 489.
        EXPECT_EQ(ChannelFamily(filters.GetSlotChannel(4)), r.ratio);
    }
}

TEST(ViewerButtons, CaptionsAndCodes)
{
    EXPECT_EQ(RatioCaption("GFP", "RFP", 0), "GFP/RFP");
    EXPECT_EQ(RatioCaption("GFP", "RFP", 1), "RFP/GFP");

    // One channel gives 1, 2 or 3, pairs give 4 (Ph and FL1), 5 (Ph and FL2) or 6 (FL1 and FL2),
    // and all three give 7. The ratio switch does not count: with FL2 it still gives 3, and alone
    // it gives -1 like no channel at all.
    const struct {
        bool ph, fl1, fl2, ratio;
        int code;
    } mixes[] = {{true, true, true, false, 7},  {true, true, false, true, 4},   {true, false, true, false, 5},
                 {false, true, true, false, 6}, {true, false, false, false, 1}, {false, true, false, false, 2},
                 {false, false, true, true, 3}, {false, false, false, true, -1}};
    for (const auto& m : mixes) {
        SCOPED_TRACE(testing::Message() << m.ph << m.fl1 << m.fl2 << m.ratio);
        ChannelSwitches s;
        s.ph = m.ph;
        s.fl1 = m.fl1;
        s.fl2 = m.fl2;
        s.ratio = m.ratio;
        EXPECT_EQ(MixChannelCode(s), m.code);
    }

    // With a zoom index of -1 the enlarged channel decides, and the values 0 and 4 fall back to
    // channel 1. With a zoom index set, the zero-based pane decides instead: pane 1 is channel 2,
    // and no pane (-1) gives channel 1.
    const struct {
        int zoomIndex, enlargedChannel, enlargedPane, channel;
    } names[] = {{-1, 0, -1, 1}, {-1, 3, 2, 3}, {-1, 4, 3, 1}, {2, 3, -1, 1}, {2, 3, 1, 2}};
    for (const auto& n : names) {
        SCOPED_TRACE(testing::Message() << n.zoomIndex << ", " << n.enlargedChannel << ", " << n.enlargedPane);
        EXPECT_EQ(NameButtonChannel(n.zoomIndex, n.enlargedChannel, n.enlargedPane), n.channel);
    }
    for (const auto& [resolution, threshold] :
         {std::pair{0, 247}, std::pair{2, 247}, std::pair{1, 255}, std::pair{3, 255}, std::pair{5, 255}}) {
        SCOPED_TRACE(resolution);
        EXPECT_EQ(SaturationThresholdFor(resolution), threshold);
    }
}

TEST(ViewerButtons, ASlotTakingAnotherSlotsColourHandsItsOwnOver)
{
    const struct {
        const char* what;
        std::array<int, 4> before;
        int slot, newColour;
        std::array<int, 4> after;
        int changed;
    } cases[] = {
        {"slot 0 takes slot 2's colour", {0, 1, 2, 3}, 0, 2, {2, 1, 0, 3}, 2},
        {"slot 3 takes slot 0's colour", {0, 1, 2, 3}, 3, 0, {3, 1, 2, 0}, 0},
        {"the same colour again", {0, 1, 2, 3}, 1, 1, {0, 1, 2, 3}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<int, 4> colours = c.before;
        // The old colour has to be saved and the new one written before the call, because
        // SwapSlotColour looks for another slot that already holds the new colour. In the first
        // case {2, 1, 2, 3} makes slot 2 the duplicate; it receives 0 and its index is returned.
        // Without a duplicate the result is -1 and the four colours stay distinct.
        const int old = colours[static_cast<std::size_t>(c.slot)];
        colours[static_cast<std::size_t>(c.slot)] = c.newColour;
        EXPECT_EQ(SwapSlotColour(colours, c.slot, old), c.changed);
        EXPECT_EQ(colours, c.after);
    }
    // The bitmap ids do not follow the colour codes in order, so each code is checked by itself.
    const struct {
        int code;
        UINT bitmap;
    } buttons[] = {{0, 592}, {1, 588}, {2, 590}, {3, 594}};
    for (const auto& b : buttons)
        EXPECT_EQ(PointButtonBitmap(b.code), b.bitmap) << b.code;
}

class ZSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Restored in TearDown, since other tests read the same global settings.
        m_rate = g_settings->RATE_Z;
        g_settings.Change([](AppSettings& s) { s.RATE_Z = 0.1; });
    }
    void TearDown() override
    {
        g_settings.Change([r = m_rate](AppSettings& s) { s.RATE_Z = r; });
    }
    double m_rate = 0;
};

TEST_F(ZSteps, FiveStepsWithFocus2ListedFromTheTopWithOffsets)
{
    const std::vector<int> z = {100, 110, 120, 130, 140}; // 10 to 14 micrometres
    EXPECT_EQ(ZStepEntries(z, 2),
              (std::vector<ZListEntry>{
                  {"14.00(+2.00)", 4}, {"13.00(+1.00)", 3}, {"12.00", 2}, {"11.00(-1.00)", 1}, {"10.00(-2.00)", 0}}));
    // The slider position is count - 1 - step, so the last of five steps sits at 0 and the first
    // at 4.
    EXPECT_EQ(ZSliderPositionOfStep(5, 4), 0);
    EXPECT_EQ(ZSliderPositionOfStep(5, 0), 4);
    // A focus index outside the steps (a file can hold one) lists no offsets.
    EXPECT_EQ(ZStepEntries({100, 90}, 5), (std::vector<ZListEntry>{{"9.00", 1}, {"10.00", 0}}));
    // "From the top" means from the last step index down, not by height: here 9.00 at index 1
    // comes before the higher 10.00 at index 0.
    EXPECT_EQ(ZStepEntries({100, 90}, -1), (std::vector<ZListEntry>{{"9.00", 1}, {"10.00", 0}}));
    // A step at the focus height that is not the focus step shows a zero offset.
    EXPECT_EQ(ZStepEntries({100, 100}, 0), (std::vector<ZListEntry>{{"10.00(0.00)", 1}, {"10.00", 0}}));
}

} // namespace
