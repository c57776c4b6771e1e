// The ratio colour bar: palette rows from black at the bottom to white on top, the scale drawn over it
// on request, and nothing done for missing arguments.
#include "ColorUtil.h"
#include "imaging/CxImage.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

namespace {

// Image rows count from the bottom while the tests count from the top, so the row is flipped: in
// an image 2 high, row 1 from the top is row 0 of the image.
COLORREF ColourAt(const CxImage& image, long x, long rowFromTop)
{
    const RGBQUAD c = image.GetPixelColor(x, static_cast<long>(image.GetHeight()) - 1 - rowFromTop);
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

class ColorBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        // A memory context is enough, but it must have a handle, since a context without one makes
        // the bar function do nothing.
        ASSERT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    }

    CDC m_dc;
    CColorUtil m_util;
};

TEST_F(ColorBarTest, RowsFollowThePaletteFromBlackAtTheBottomToWhiteOnTop)
{
    // 256 rows match the palette one to one, 100 rows have to skip entries, and a single row
    // leaves a range from 0 to 0, which must not end in a division by zero.
    const struct {
        int width, height;
    } cases[] = {{8, 256}, {3, 100}, {5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CxImage image;
        m_util.CreateColorBarImage(&m_dc, &image, c.width, c.height, false);
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetWidth(), static_cast<DWORD>(c.width));
        EXPECT_EQ(image.GetHeight(), static_cast<DWORD>(c.height));
        for (int y = 0; y < c.height; ++y) {
            // The value falls as y grows: at height 100 the top row asks for 99 out of 0 to 99 and
            // the bottom row for 0.
            const COLORREF expected = GetRatioPaletteColor(c.height - 1 - y, 0, c.height - 1);
            // The first and last columns are enough to notice a row that is shifted or not filled
            // to its end.
            for (const long x : {0L, static_cast<long>(c.width) - 1})
                ASSERT_EQ(ColourAt(image, x, y), expected) << "row " << y << " from the top, column " << x;
        }
        if (c.height == 256) {
            for (int y = 0; y < 256; ++y)
                ASSERT_EQ(ColourAt(image, 4, y), GetRatioPaletteEntry(255 - y)) << "each entry once";
        }
        if (c.height == 1) {
            EXPECT_EQ(ColourAt(image, 0, 0), RGB(0, 0, 0));
        }
    }
    CxImage top;
    m_util.CreateColorBarImage(&m_dc, &top, 2, 256, false);
    EXPECT_EQ(ColourAt(top, 0, 0), RGB(255, 255, 255));
}

TEST_F(ColorBarTest, ScaleTicksAndLabelsOnlyWhenAsked)
{
    constexpr int kWidth = 60;
    // A height of 201 has rows 0 to 200, so the five ticks fall on whole rows, 50 apart.
    constexpr int kHeight = 201;
    // The three bytes are equal, so the order of red and blue does not matter here.
    constexpr COLORREF kScaleGrey = 0xB4B4B4;
    // Pixels of the middle label's band (its tick row left out) that differ from the bar beneath.
    const auto labelPixels = [&](const CxImage& image) {
        int count = 0;
        for (int y = 100 - 6; y <= 100 + 6; ++y)
            for (long x = 15; x < 45; ++x)
                if (y != 100 && ColourAt(image, x, y) != GetRatioPaletteColor(kHeight - 1 - y, 0, kHeight - 1))
                    ++count;
        return count;
    };

    CxImage plain;
    m_util.CreateColorBarImage(&m_dc, &plain, kWidth, kHeight, false);
    ASSERT_TRUE(plain.IsValid());
    // Guards the helper itself: without a scale it must find no difference, or the count further
    // down would prove nothing.
    EXPECT_EQ(labelPixels(plain), 0);

    CxImage scaled;
    m_util.CreateColorBarImage(&m_dc, &scaled, kWidth, kHeight, true);
    ASSERT_TRUE(scaled.IsValid());
    EXPECT_EQ(scaled.GetWidth(), static_cast<DWORD>(kWidth));
    EXPECT_EQ(scaled.GetHeight(), static_cast<DWORD>(kHeight));
    EXPECT_GT(labelPixels(scaled), 0) << "label text drawn over the bar";
    for (const int row : {0, 50, 100, 150, 200}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ColourAt(scaled, 0, row), kScaleGrey) << "tick from the left edge";
        EXPECT_EQ(ColourAt(scaled, kWidth - 1, row), kScaleGrey) << "tick to the right edge";
    }
    // Row 25 is halfway between the ticks at 0 and 50, clear of both.
    EXPECT_EQ(ColourAt(scaled, 0, 25), ColourAt(plain, 0, 25)) << "bar untouched between the ticks";
}

TEST_F(ColorBarTest, MissingContextHandleOrImageDoesNothing)
{
    CDC noHandle;
    CxImage image;
    // The 3 x 2 image with a marked pixel stands for earlier content. The calls ask for 10 x 20,
    // so a replaced or resized image would show.
    ASSERT_TRUE(image.Create(3, 2, 24));
    image.SetPixelColor(0, 0, RGB(1, 2, 3));

    m_util.CreateColorBarImage(nullptr, &image, 10, 20, true);
    m_util.CreateColorBarImage(&noHandle, &image, 10, 20, true);
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(ColourAt(image, 0, 1), RGB(1, 2, 3));

    // With no image there is nothing to compare; the call just has to return.
    m_util.CreateColorBarImage(&m_dc, nullptr, 10, 20, true);
}

} // namespace
