/*
 * Pins down how an image is stored and what the pixel, palette, copy, drawing and depth calls do
 * to that storage. Create lays out header, palette and zeroed rows in one block; the tests then
 * write through one call and read back through another or straight from the bytes. Coordinates
 * count y from the bottom row. An 8-bit image starts with a grey palette, so an index equals its
 * grey value until SetPalette changes that.
 */
#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

TEST(CxImageCreate, SizesStrideAndHeaderFollowTheDepth)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 8 bits take 8 bytes, and 3 pixels of
    // 24 bits take 9, padded to 12. A width of 4 at 24 bits fills 12 exactly.
    const struct {
        DWORD width, height, bpp, stride, colours;
    } cases[] = {
        {1, 1, 8, 4, 256}, {5, 2, 8, 8, 256}, {8, 3, 8, 8, 256}, {1, 1, 24, 4, 0}, {3, 2, 24, 12, 0}, {4, 3, 24, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        CxImage image;
        ASSERT_TRUE(image.Create(c.width, c.height, c.bpp, 7));
        EXPECT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetBpp(), c.bpp);
        EXPECT_EQ(image.GetType(), 7u);
        EXPECT_EQ(image.GetEffWidth(), c.stride);
        EXPECT_EQ(image.GetNumColors(), c.colours);
        EXPECT_TRUE(image.IsEnabled());
        EXPECT_EQ(image.GetTransIndex(), -1);

        const BITMAPINFOHEADER* head = image.GetDIB();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(head->biWidth, static_cast<LONG>(c.width));
        EXPECT_EQ(head->biHeight, static_cast<LONG>(c.height)) << "positive: rows bottom-up";
        EXPECT_EQ(head->biBitCount, c.bpp);
        EXPECT_EQ(head->biCompression, BI_RGB);
        EXPECT_EQ(head->biSizeImage, c.stride * c.height);
        EXPECT_EQ(head->biSizeImage, DibImageSize(*head));

        // Palette right after the header, rows right after the palette, row r at r strides.
        const BYTE* start = reinterpret_cast<const BYTE*>(head);
        // A 24-bit image has no palette and GetPalette gives null, so there the rows follow the
        // header directly.
        if (c.colours) {
            EXPECT_EQ(reinterpret_cast<const BYTE*>(image.GetPalette()), start + sizeof(BITMAPINFOHEADER));
        }
        EXPECT_EQ(image.GetBits(), start + sizeof(BITMAPINFOHEADER) + c.colours * sizeof(RGBQUAD));
        EXPECT_EQ(image.GetBits(c.height - 1), image.GetBits() + (c.height - 1) * c.stride);
        EXPECT_EQ(image.GetBits(c.height), nullptr);
        const std::vector<BYTE> zeros(head->biSizeImage, 0);
        EXPECT_EQ(std::memcmp(image.GetBits(), zeros.data(), zeros.size()), 0) << "a new image is black";
    }
}

TEST(CxImageCreate, RefusesEmptyOddAndOversizedImagesAndDropsTheOldOne)
{
    // The last two test different limits: 0xFFFFFFFF pixels of 24 bits already overflow a 32-bit
    // row size, while 100000 pixels need just 300000 bytes a row and it is the total, 30000000000
    // bytes, that is too large.
    const struct {
        const char* name;
        DWORD width, height, bpp;
    } cases[] = {
        {"no width", 0, 5, 8},
        {"no height", 5, 0, 24},
        {"16 bits", 4, 4, 16},
        {"32 bits", 4, 4, 32},
        {"rows overflow 32 bits", 0xFFFFFFFF, 0xFFFFFFFF, 24},
        {"over 2 GB", 100000, 100000, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        // A valid image comes first, so the checks below show that a refused Create also gives up
        // the old pixels.
        ASSERT_TRUE(image.Create(2, 2, 8));
        EXPECT_FALSE(image.Create(c.width, c.height, c.bpp));
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(image.GetBits(), nullptr);
        EXPECT_EQ(image.GetDIB(), nullptr);
        EXPECT_EQ(image.GetWidth(), 0u);
    }
}

TEST(CxImagePalette, NewPaletteImagesAreGreyUntilColoured)
{
    CxImage image;
    ASSERT_TRUE(image.Create(2, 2, 8));
    EXPECT_TRUE(image.IsGrayScale());
    for (int i : {0, 1, 128, 255})
        EXPECT_EQ(image.GetPaletteColor(static_cast<BYTE>(i)), (RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0}));

    const RGBQUAD colours[] = {{0, 0, 255, 0}, {0, 255, 0, 0}};
    image.SetPalette(colours, 2);
    EXPECT_FALSE(image.IsGrayScale());
    EXPECT_EQ(image.GetPaletteColor(0), colours[0]);
    EXPECT_EQ(image.GetPaletteColor(1), colours[1]);
    EXPECT_EQ(image.GetPaletteColor(2), (RGBQUAD{2, 2, 2, 0})) << "entries past the count stay";

    image.SetGrayPalette();
    EXPECT_TRUE(image.IsGrayScale());

    CxImage colour;
    ASSERT_TRUE(colour.Create(2, 2, 24));
    EXPECT_FALSE(colour.IsGrayScale());
    EXPECT_EQ(colour.GetPalette(), nullptr);
}

TEST(CxImagePixels, ColourRoundTripUsesBottomUpRowsAndBlueGreenRedBytes)
{
    CxImage image;
    ASSERT_TRUE(image.Create(3, 2, 24));
    const RGBQUAD c{10, 20, 30, 0};
    image.SetPixelColor(2, 0, c);
    EXPECT_EQ(image.GetPixelColor(2, 0), c);
    // Pixel x starts at byte 3 * x, so x 2 occupies bytes 6 to 8.
    const BYTE* bottom = image.GetBits(0);
    EXPECT_EQ(bottom[6], 10);
    EXPECT_EQ(bottom[7], 20);
    EXPECT_EQ(bottom[8], 30);

    // The RGB macro takes red first, yet red is stored last of the three bytes, at offset 2.
    image.SetPixelColor(0, 1, RGB(200, 100, 50));
    EXPECT_EQ(image.GetPixelColor(0, 1), (RGBQUAD{50, 100, 200, 0}));
    EXPECT_EQ(image.GetBits(1)[2], 200) << "y 1 is the buffer's second row";
}

TEST(CxImagePixels, PaletteImagesStoreTheNearestIndex)
{
    CxImage image;
    ASSERT_TRUE(image.Create(4, 1, 8));
    image.SetPixelColor(0, 0, RGBQUAD{77, 77, 77, 0});
    EXPECT_EQ(image.GetPixelIndex(0, 0), 77) << "grey palette: the grey value";
    EXPECT_EQ(image.GetPixelColor(0, 0), (RGBQUAD{77, 77, 77, 0}));

    image.SetPixelIndex(1, 0, 200);
    EXPECT_EQ(image.GetBits()[1], 200);
    EXPECT_EQ(image.GetPixelColor(1, 0), (RGBQUAD{200, 200, 200, 0}));

    // Entries 0 to 2 are replaced and the greys above them stay in the palette. Red 230 with blue
    // 10 is 20 and 10 away from entry 2; red 90 is 10 away from entry 1, closer than any grey.
    const RGBQUAD reds[] = {{0, 0, 0, 0}, {0, 0, 100, 0}, {0, 0, 250, 0}};
    image.SetPalette(reds, 3);
    image.SetPixelColor(2, 0, RGBQUAD{10, 0, 230, 0});
    EXPECT_EQ(image.GetPixelIndex(2, 0), 2);
    image.SetPixelColor(3, 0, RGB(90, 5, 5));
    EXPECT_EQ(image.GetPixelIndex(3, 0), 1);
}

TEST(CxImagePixels, OutsideReadsZeroAndWritesNothing)
{
    CxImage image;
    ASSERT_TRUE(image.Create(3, 2, 24));
    for (long y = 0; y < 2; ++y)
        for (long x = 0; x < 3; ++x)
            image.SetPixelColor(x, y, RGBQUAD{1, 2, 3, 0});
    // The snapshot holds 2 rows of 12 bytes, 9 of them pixels, so a stray write into the last 3 is
    // caught too.
    const std::vector<BYTE> before(image.GetBits(), image.GetBits() + image.GetDIB()->biSizeImage);
    // Cut to 32 bits, 1L << 40 would become 0 and hit the real pixel (0, 1), so the bounds must be
    // checked at full width.
    for (const auto& [x, y] : {std::pair{-1L, 0L}, {0L, -1L}, {3L, 0L}, {0L, 2L}, {1L << 40, 1L}}) {
        image.SetPixelColor(x, y, RGBQUAD{9, 9, 9, 0});
        image.SetPixelIndex(x, y, 9);
        EXPECT_EQ(image.GetPixelColor(x, y), RGBQUAD{});
    }
    EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + before.size()), before) << "padding included";

    CxImage empty;
    empty.SetPixelColor(0, 0, RGBQUAD{9, 9, 9, 0});
    EXPECT_EQ(empty.GetPixelColor(0, 0), RGBQUAD{});
}

TEST(CxImagePixels, ColourConversionsSwapTheByteOrder)
{
    const RGBQUAD q = CxImage::RGBtoRGBQUAD(RGB(1, 2, 3));
    EXPECT_EQ(q.rgbRed, 1);
    EXPECT_EQ(q.rgbGreen, 2);
    EXPECT_EQ(q.rgbBlue, 3);
    EXPECT_EQ(CxImage::RGBQUADtoRGB(q), RGB(1, 2, 3));
}

TEST(CxImageCopy, CopiesAreDeepAndMovesEmptyTheSource)
{
    CxImage original;
    ASSERT_TRUE(original.Create(2, 2, 8, 3));
    original.SetPixelIndex(1, 1, 42);
    // Disabled and index 5 differ from the enabled and -1 that Create leaves, so a copy that
    // skipped these fields would fail.
    original.Enable(false);
    original.SetTransIndex(5);

    CxImage copy(original);
    copy.SetPixelIndex(1, 1, 7);
    EXPECT_EQ(original.GetPixelIndex(1, 1), 42);
    EXPECT_NE(copy.GetBits(), original.GetBits());
    EXPECT_EQ(copy.GetType(), 3u);
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_EQ(copy.GetTransIndex(), 5);

    CxImage assigned;
    // Size and depth differ from the source, so the assignment has to replace the whole layout,
    // not just the pixel values.
    ASSERT_TRUE(assigned.Create(9, 9, 24));
    assigned = original;
    EXPECT_EQ(assigned.GetWidth(), 2u);
    EXPECT_EQ(assigned.GetBpp(), 8);
    EXPECT_EQ(assigned.GetPixelIndex(1, 1), 42);
    EXPECT_EQ(assigned.GetPaletteColor(42), (RGBQUAD{42, 42, 42, 0}));

    CxImage moved(std::move(assigned));
    EXPECT_EQ(moved.GetPixelIndex(1, 1), 42);
    // Reading the moved-from object is intended: the move must leave an empty image, not just some
    // unspecified state.
    EXPECT_FALSE(assigned.IsValid());
    EXPECT_EQ(assigned.GetWidth(), 0u);
}

// Pixels with a non-zero index, as (x, y from the bottom).
std::set<std::pair<long, long>> Lit(const CxImage& image)
{
    // A set keeps neither order nor repeats, so the direction of drawing and pixels set twice make
    // no difference.
    std::set<std::pair<long, long>> lit;
    for (long y = 0; y < static_cast<long>(image.GetHeight()); ++y)
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x)
            if (image.GetPixelIndex(x, y))
                lit.insert({x, y});
    return lit;
}

TEST(CxImageDrawLine, SetsEveryPixelOfTheSegmentWithBothEnds)
{
    using Pixels = std::set<std::pair<long, long>>;
    // A line runs from (startX, startY) to (endX, endY). Steep: x moves 1 over 3 rows, so it is 0,
    // 0.33, 0.67, 1 and rounds to 0, 0, 1, 1. Clipped: the line passes (-2, 2), (-1, 3), (0, 4),
    // (1, 5), (2, 6), and only (0, 4) lies in the 6 x 5 image.
    const struct {
        const char* name;
        int startX, endX, startY, endY;
        Pixels expected;
    } cases[] = {
        {"one point", 2, 2, 3, 3, {{2, 3}}},
        {"horizontal, arguments x, x, y, y", 1, 4, 0, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"vertical, drawn downwards", 5, 5, 4, 1, {{5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        {"diagonal", 0, 3, 0, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep", 0, 1, 0, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"clipped at the left and top", -2, 2, 2, 6, {{0, 4}}},
        {"entirely outside", -5, -1, 0, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        ASSERT_TRUE(image.Create(6, 5, 8));
        // White maps to index 255 in the grey palette, which Lit sees as non-zero.
        image.DrawLine(c.startX, c.endX, c.startY, c.endY, RGBQUAD{255, 255, 255, 0});
        EXPECT_EQ(Lit(image), c.expected);
    }
}

TEST(CxImageDrawRect, DrawsTheOutlineOnly)
{
    // Left 1, top 1, right 5, bottom 4. DrawRect counts right and bottom as part of the shape,
    // unlike the usual Win32 rule, so the outline is 14 pixels around an untouched 3 x 2.
    const RECT rect{1, 1, 5, 4};
    for (bool asColorRef : {false, true}) {
        SCOPED_TRACE(asColorRef ? "COLORREF" : "RGBQUAD");
        CxImage image;
        ASSERT_TRUE(image.Create(8, 6, 24));
        if (asColorRef)
            image.DrawRect(rect, RGB(250, 10, 20));
        else
            image.DrawRect(rect, RGBQUAD{20, 10, 250, 0});
        for (long y = 0; y < 6; ++y)
            for (long x = 0; x < 8; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 4;
                const bool onEdge = inside && (x == 1 || x == 5 || y == 1 || y == 4);
                const RGBQUAD expected = onEdge ? RGBQUAD{20, 10, 250, 0} : RGBQUAD{};
                EXPECT_EQ(image.GetPixelColor(x, y), expected);
            }
    }
}

} // namespace

namespace {

TEST(CxImageDepth, IncreaseBppKeepsTheColoursOfThePaletteAndClearMakesBlack)
{
    CxImage image;
    ASSERT_TRUE(image.Create(5, 3, 8, 4));
    RGBQUAD tint[256];
    for (int i = 0; i < 256; ++i)
        tint[i] = RGBQUAD{static_cast<BYTE>(i / 2), static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0};
    image.SetPalette(tint, 256);
    // The highest index is 4 * 50 + 2 * 7 = 214, so the value fits a byte and no index wraps.
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 5; ++x)
            image.SetPixelIndex(x, y, static_cast<BYTE>(x * 50 + y * 7));
    // IncreaseBpp converts in place, so the palette colours to compare with are kept in a deep
    // copy.
    const CxImage before = image;

    ASSERT_TRUE(image.IncreaseBpp(24));
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetNumColors(), 0u);
    EXPECT_EQ(image.GetType(), 4u);
    EXPECT_EQ(image.GetDIB()->biBitCount, 24);
    EXPECT_EQ(image.GetEffWidth(), 16u);
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 5; ++x)
            ASSERT_EQ(CxImage::RGBQUADtoRGB(image.GetPixelColor(x, y)),
                      CxImage::RGBQUADtoRGB(before.GetPixelColor(x, y)))
                << x << "," << y;
    EXPECT_EQ(image.GetBits(0)[15], 0) << "row padding stays zero";
    EXPECT_TRUE(image.IncreaseBpp(24)) << "already 24 bits";
    EXPECT_FALSE(image.IncreaseBpp(8));
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_FALSE(CxImage().IncreaseBpp(24));

    image.Clear();
    for (long y = 0; y < 3; ++y)
        for (long x = 0; x < 5; ++x)
            ASSERT_EQ(CxImage::RGBQUADtoRGB(image.GetPixelColor(x, y)), RGB(0, 0, 0)) << x << "," << y;
}

} // namespace
