// The live frame path apart from the window: frame size by resolution, the flip into high bytes,
// the refusal of a short frame, the display throttle, the scale bar and the stage target of a click.
#include "LiveFrame.h"

#include <gtest/gtest.h>

#include <vector>

// Indices 0 to 5 each have a row, and the last two rows step past either end: 6 and -1 both expect
// the 800 x 600 of index 0, so such an index still gives a usable size.
TEST(LiveFrame, FrameSizeOfEveryResolutionIndex)
{
    const struct {
        int index;
        int width, height;
    } cases[] = {{0, 800, 600}, {1, 800, 600},  {2, 1600, 1200}, {3, 640, 480},
                 {4, 640, 480}, {5, 1280, 960}, {6, 800, 600},   {-1, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const LiveFrameSize size = LiveFrameSizeOfResolution(c.index);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(LiveFrame, TheHighByteOfEachSampleWithTheRowsUpsideDown)
{
    // 3 x 2 frame, little-endian samples 0xHHLL with HH = 10 * row + column + 1.
    const std::vector<BYTE> frame = {0x11, 1, 0x22, 2, 0x33, 3, 0x44, 11, 0x55, 12, 0x66, 13};
    // One output byte per pixel, 3 * 2 = 6. The fill 0xEE is not the high byte of any sample, so a
    // pixel left unwritten would show in the comparison.
    std::vector<BYTE> out(6, 0xEE);
    ASSERT_TRUE(ConvertLiveFrame(frame.data(), frame.size(), {3, 2}, out.data()));
    // The second row of the source, 11 12 13, comes out first. The low bytes 0x11 to 0x66 must not
    // appear at all.
    EXPECT_EQ(out, (std::vector<BYTE>{11, 12, 13, 1, 2, 3}));
}

TEST(LiveFrame, AFrameShorterThanTheResolutionIsRefusedAndNothingWritten)
{
    const LiveFrameSize size{4, 3};
    // Twelve pixels of two bytes make 24 bytes. The buffer below holds 8 more, one row of four
    // samples, so even the longest case reads inside it.
    const std::size_t full = 4 * 3 * 2;
    std::vector<BYTE> frame(full + 8, 0x7F);
    const struct {
        const char* what;
        std::size_t length;
        bool converted;
    } cases[] = {
        {"no frame", 0, false},
        {"one row short (an older, smaller resolution)", full - 8, false},
        {"one byte short", full - 1, false},
        {"exact", full, true},
        {"longer (an information line)", full + 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> out(12, 0xEE);
        EXPECT_EQ(ConvertLiveFrame(frame.data(), c.length, size, out.data()), c.converted);
        // The first output byte tells the two outcomes apart: 0x7F was converted from the frame,
        // 0xEE is still the fill, which shows that a refused frame left it alone.
        EXPECT_EQ(out[0], c.converted ? 0x7F : 0xEE);
    }
    std::vector<BYTE> out(12);
    // The length is sufficient here, so only a check of the pointer itself can refuse the frame.
    EXPECT_FALSE(ConvertLiveFrame(nullptr, full, size, out.data()));
}

TEST(LiveFrame, ADisplayIsDueOnlyMoreThan200msAfterTheLast)
{
    // The limit is strict: 200 ms is not due, 201 ms is. In the wrapped rows 0x10 - 0xFFFFFF00 is
    // 0x110 = 272 ms, which is due, and 0x10 - 0xFFFFFFF0 is 0x20 = 32 ms, which is not.
    const struct {
        DWORD last, now;
        bool due;
    } cases[] = {
        {1000, 1150, false},
        {1000, 1200, false},
        {1000, 1201, true},
        {1000, 1250, true},
        // The tick count wraps after 49.7 days: the unsigned difference still counts.
        {0xFFFFFF00u, 0x00000010u, true},
        {0xFFFFFFF0u, 0x00000010u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << " -> " << c.now);
        EXPECT_EQ(IsLiveDisplayDue(c.now, c.last), c.due);
    }
}

TEST(LiveFrame, ScaleBarPixelsOfTenMicrometres)
{
    // The expected lengths fit 10 * 800 / fieldWidth rounded to the nearest pixel: 8000 / 351.5 =
    // 22.76 gives 23 and 8000 / 703 = 11.38 gives 11. A field width of zero must give 0 and not a
    // division by zero.
    const struct {
        double fieldWidth;
        int pixels;
    } cases[] = {{351.5, 23}, {703.0, 11}, {87.875, 91}, {400.0, 20}, {0.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fieldWidth);
        EXPECT_EQ(ScaleBarPixels(c.fieldWidth), c.pixels);
    }
}

TEST(LiveFrame, AClickBecomesTheCentreWithinTheStageLimits)
{
    const StageLimits limits{0, 6290, 0, 6290};
    // The offset from the centre (400, 300) is scaled to the field, with Y growing upwards: 200 *
    // 370 / 800 = 92 in integers. At the left edge -400 * 370 / 800 = -185, so 100 - 185 is below
    // zero and is held at 0.
    const struct {
        const char* what;
        int x, y;
        long stageX, stageY;
        long wantX, wantY;
    } cases[] = {
        {"centre: no move", 400, 300, 3000, 3000, 3000, 3000},
        {"right and up: +X, +Y", 600, 150, 3000, 3000, 3000 + 200 * 370 / 800, 3000 + 150 * 278 / 600},
        {"left edge near the stage's left limit", 0, 300, 100, 3000, 0, 3000},
        {"bottom-right near the upper limits", 799, 599, 6200, 10, 6290, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both start outside the limits, so a target that was not written cannot pass for a real
        // one.
        long x = -1, y = -1;
        // 20x objective on the uncooled camera: 7400 x 5560 / 20.
        StageTargetOfClick(c.x, c.y, 800, 600, 370, 278, c.stageX, c.stageY, limits, x, y);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}
