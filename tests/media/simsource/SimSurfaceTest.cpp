/*
 * Draws captions into a SimSurface and checks the resulting bytes directly, with no stored
 * reference pictures. The usual order is Recreate, which sets the size and clears the picture,
 * then Draw, then a look at the bits or at a packed copy from CopyRows. Tests of placement reduce
 * the picture to the box around its white pixels, and the others compare whole buffers or rows.
 */
#include "SimSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Starts inside out, so the first white pixel sets all four sides; a right side still at -1 means
// that none was found.
struct Bounds {
    LONG left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // rows counted from the top
};

// The white pixels' bounds; fails on any pixel that is neither black nor white.
Bounds WhiteBounds(const SimSurface& s)
{
    Bounds b;
    for (LONG row = 0; row < s.Height(); ++row)
        for (LONG x = 0; x < s.Width(); ++x) {
            const BYTE* px = &s.Bits()[row * s.Stride() + x * 3];
            const bool white = px[0] == 255 && px[1] == 255 && px[2] == 255;
            EXPECT_TRUE(white || (px[0] == 0 && px[1] == 0 && px[2] == 0)) << x << "," << row;
            if (white) {
                // Rows are stored bottom first: in a picture 480 high, row 0 is y 479.
                const LONG y = s.Height() - 1 - row;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

} // namespace

TEST(SimulationCaption, NamesSizeAndFrame)
{
    EXPECT_EQ(SimulationCaption(640, 480, 1), "Simulation Live 640x480 : #1");
    EXPECT_EQ(SimulationCaption(1600, 1200, 12345), "Simulation Live 1600x1200 : #12345");
}

TEST(SimSurface, DrawsTheCaptionCentredInWhiteOnBlack)
{
    const struct {
        LONG width, height;
    } sizes[] = {{640, 480}, {320, 240}, {1600, 1200}, {321, 241}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        SimSurface s;
        s.Recreate(size.width, size.height);
        s.Draw(SimulationCaption(size.width, size.height, 1));
        const Bounds b = WhiteBounds(s);
        ASSERT_GE(b.right, 0) << "no caption drawn";
        EXPECT_GT(b.right - b.left, 150) << "a whole line of text";
        // Compares the two margins: in a width of 640, a box from 200 to 441 leaves 200 and 198,
        // which passes.
        EXPECT_LE(std::abs(b.left - (size.width - 1 - b.right)), 3) << "centred horizontally";
        EXPECT_LE(std::abs(b.top - (size.height - 1 - b.bottom)), 3) << "centred vertically";
    }
}

TEST(SimSurface, ACaptionWiderThanThePictureIsClipped)
{
    SimSurface s;
    s.Recreate(40, 30);
    s.Draw(SimulationCaption(640, 480, 1));
    const Bounds b = WhiteBounds(s);
    // The outermost columns may fall in a gap between letters, so up to five black columns are
    // allowed at each edge; 34 is 40 - 1 - 5.
    EXPECT_LE(b.left, 5) << "the caption runs out on both sides";
    EXPECT_GE(b.right, 34);
}

TEST(SimSurface, FrameNumbersDrawDifferentPictures)
{
    SimSurface s;
    s.Recreate(640, 480);
    s.Draw(SimulationCaption(640, 480, 1));
    const std::vector<BYTE> first = s.Bits();
    s.Draw(SimulationCaption(640, 480, 2));
    EXPECT_NE(first, s.Bits());
    s.Draw(SimulationCaption(640, 480, 1));
    EXPECT_EQ(first, s.Bits()) << "each frame starts from black";
}

TEST(SimSurface, CopiesRowsWithoutPaddingAndOnlyWhatFits)
{
    SimSurface s;
    s.Recreate(321, 240); // 963 bytes a row, 964 in the surface
    ASSERT_EQ(s.Stride(), 964u);
    s.Draw(SimulationCaption(321, 240, 7));
    // The ten extra bytes keep 0xAA unless the copy runs past the picture.
    std::vector<BYTE> sample(321 * 3 * 240 + 10, 0xAA);
    EXPECT_EQ(s.CopyRows(sample.data(), sample.size()), 321u * 3 * 240);
    for (std::size_t row = 0; row < 240; ++row)
        ASSERT_TRUE(
            std::equal(sample.begin() + row * 963, sample.begin() + (row + 1) * 963, s.Bits().begin() + row * 964))
            << "row " << row;
    EXPECT_EQ(sample.back(), 0xAA);

    // 1931 bytes hold two rows of 963; the five left over must stay untouched, as no part of a row
    // is copied.
    std::vector<BYTE> small(963 * 2 + 5, 0xAA);
    EXPECT_EQ(s.CopyRows(small.data(), small.size()), 963u * 2);
    EXPECT_EQ(small.back(), 0xAA);
}

TEST(SimSurface, RecreateClearsAndTakesTheNewSize)
{
    SimSurface s;
    s.Recreate(640, 480);
    s.Draw("x");
    s.Recreate(320, 240);
    EXPECT_EQ(s.Width(), 320);
    EXPECT_EQ(s.Bits().size(), 320u * 3 * 240);
    EXPECT_TRUE(std::all_of(s.Bits().begin(), s.Bits().end(), [](BYTE b) { return b == 0; }));
    // A zero width leaves no surface at all, and CopyRows then reports 0 bytes.
    s.Recreate(0, 240);
    EXPECT_FALSE(s.Exists());
    std::vector<BYTE> sample(16, 0xAA);
    EXPECT_EQ(s.CopyRows(sample.data(), sample.size()), 0u);
}
