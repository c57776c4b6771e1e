/*
 * Checks the operations that fill or combine CxImage pictures in memory: building them from raw
 * frames or frame files, pasting, halving, adding and mixing. Most tests describe grey pictures as
 * rows listed from the top, turn them into images, run one operation and read the result back in
 * the same order. The image itself counts rows from the bottom, so the conversion between the two
 * orders runs through nearly all expectations. Failing calls are checked for their result and, in
 * many cases, for the state they leave behind.
 */
#include "ImagingTestSupport.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using imagingtest::GreyRowsFromTop;
using Rows = std::vector<std::vector<int>>;

// An 8-bit image from grey rows listed top down.
CxImage GreyImage(const Rows& rowsFromTop)
{
    CxImage image;
    // The width comes from the first row, so there must be at least one row, and the others must
    // be no shorter.
    const DWORD height = static_cast<DWORD>(rowsFromTop.size());
    const DWORD width = static_cast<DWORD>(rowsFromTop[0].size());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an image.
    EXPECT_TRUE(image.Create(width, height, 8));
    for (DWORD r = 0; r < height; ++r)
        for (DWORD x = 0; x < width; ++x)
            image.SetPixelIndex(x, height - 1 - r, static_cast<BYTE>(rowsFromTop[r][x]));
    return image;
}

TEST(CxImageFromBuffer, SixteenBitFramesShowTheirHighByte)
{
    // The low byte is dropped, not scaled in: 0x1234 shows as 0x12.
    const WORD frame[] = {0x1234, 0xFF00};
    CxImage image;
    ASSERT_TRUE(image.CreateFromY16TopToBottom(2, 1, frame));
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayScale());
    EXPECT_EQ(GreyRowsFromTop(image), (Rows{{0x12, 0xFF}}));

    // Twelve-bit samples have to be shifted to the top of the word first. 0xABC becomes 0xABC0 and
    // shows as 0xAB, whereas unshifted it would show as 0x0A.
    const WORD twelveBit[] = {0xABC << 4};
    ASSERT_TRUE(image.CreateFromY16TopToBottom(1, 1, twelveBit));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0xAB);
}

TEST(CxImageFromBuffer, FirstBufferRowLandsOnTopOrBottom)
{
    // 3 x 2 packed buffers: rows {1, 2, 3} then {4, 5, 6} (three bytes per pixel for colour).
    const WORD y16[] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600};
    const BYTE y8[] = {1, 2, 3, 4, 5, 6};
    std::vector<BYTE> rgb;
    // Value 1 becomes the bytes 1, 11, 21. The different steps show whether a creator swaps the
    // components.
    for (BYTE v : y8)
        rgb.insert(rgb.end(), {v, BYTE(v + 10), BYTE(v + 20)});
    const Rows firstOnTop{{1, 2, 3}, {4, 5, 6}};
    const Rows firstAtBottom{{4, 5, 6}, {1, 2, 3}};

    const struct {
        const char* name;
        std::function<bool(CxImage&)> create;
        WORD bpp;
        Rows expected;
    } cases[] = {
        {"Y16 top to bottom", [&](CxImage& i) { return i.CreateFromY16TopToBottom(3, 2, y16); }, 8, firstOnTop},
        {"Y16 bottom to top", [&](CxImage& i) { return i.CreateFromY16BottomToTop(3, 2, y16); }, 8, firstAtBottom},
        {"Y8 top to bottom", [&](CxImage& i) { return i.CreateFromY8TopToBottom(3, 2, y8); }, 8, firstOnTop},
        {"Y8 bottom to top", [&](CxImage& i) { return i.CreateFromY8BottomToTop(3, 2, y8); }, 8, firstAtBottom},
        {"RGB top to bottom", [&](CxImage& i) { return i.CreateFromRGBTopToBottom(3, 2, rgb.data()); }, 24, firstOnTop},
        {"RGB bottom to top", [&](CxImage& i) { return i.CreateFromRGBBottomToTop(3, 2, rgb.data()); }, 24,
         firstAtBottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        ASSERT_TRUE(c.create(image));
        ASSERT_EQ(image.GetBpp(), c.bpp);
        ASSERT_EQ(image.GetWidth(), 3u);
        ASSERT_EQ(image.GetHeight(), 2u);
        Rows seen;
        // Reads from y = 1 down to 0 to list the top row first. Blue stands for the pixel in both
        // depths: in a grey picture it equals the index, and in colour it receives the first byte
        // of the triple.
        for (long y = 1; y >= 0; --y) {
            auto& row = seen.emplace_back();
            for (long x = 0; x < 3; ++x) {
                const RGBQUAD p = image.GetPixelColor(x, y);
                row.push_back(p.rgbBlue);
                if (c.bpp == 24) {
                    EXPECT_EQ(p.rgbGreen, p.rgbBlue + 10) << "bytes copied in their order";
                    EXPECT_EQ(p.rgbRed, p.rgbBlue + 20);
                }
            }
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// Wide enough for the block-wise narrowing and its tail, odd so that rows carry padding: every pixel
// is the frame's, every padding byte zero, whatever the freed blocks the image reuses held before.
TEST(CxImageFromBuffer, WideFramesFillEveryPixelAndZeroThePadding)
{
    constexpr DWORD kW = 37;
    constexpr DWORD kH = 5;
    std::vector<WORD> y16(kW * kH);
    std::vector<BYTE> y8(kW * kH);
    for (DWORD i = 0; i < kW * kH; ++i) {
        // The low byte 0xA5 lies above the middle, so rounding would show: sample 0 is 0x03A5 and
        // must give 3, not 4. The high byte grows by 7 per pixel, so neighbouring pixels differ
        // and a block written in the wrong place is noticed.
        y16[i] = static_cast<WORD>(((i * 7 + 3) % 256) << 8 | 0xA5);
        y8[i] = static_cast<BYTE>(i * 11 + 1);
    }
    struct Case {
        const char* name;
        std::function<bool(CxImage&)> convert;
        std::function<BYTE(DWORD)> expected; // by index into the frame, first row on top
    };
    // Both expectations take the index into the packed frame, r * kW + x, which knows nothing of
    // the padding in the image.
    const std::vector<Case> cases = {
        {"Y16", [&](CxImage& i) { return i.CreateFromY16TopToBottom(kW, kH, y16.data()); },
         [&](DWORD k) { return static_cast<BYTE>(y16[k] >> 8); }},
        {"Y8", [&](CxImage& i) { return i.CreateFromY8TopToBottom(kW, kH, y8.data()); },
         [&](DWORD k) { return y8[k]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner scope ends before the new image is created, so its block is free for reuse.
        // Zeroed padding could otherwise come from fresh memory by chance.
        for (int pass = 0; pass < 2; ++pass) {
            {
                // Leaves a freed block of the image's size full of non-zero bytes.
                CxImage dirty;
                ASSERT_TRUE(dirty.Create(kW, kH, 8));
                std::memset(dirty.GetBits(), 0xEE, dirty.GetEffWidth() * kH);
            }
            CxImage image;
            ASSERT_TRUE(c.convert(image));
            // 37 pixels are padded to 40 bytes, which leaves three padding bytes per row for the
            // check below.
            ASSERT_EQ(image.GetEffWidth(), 40u);
            for (DWORD r = 0; r < kH; ++r) {
                const BYTE* row = image.GetBits(kH - 1 - r);
                for (DWORD x = 0; x < kW; ++x)
                    ASSERT_EQ(row[x], c.expected(r * kW + x)) << "row " << r << " column " << x;
                for (DWORD x = kW; x < image.GetEffWidth(); ++x)
                    ASSERT_EQ(row[x], 0) << "padding of row " << r;
            }
        }
    }
}

TEST(CxImageFromBuffer, NullBuffersAndEmptySizesFail)
{
    // Real buffers go with the empty sizes, so that the size alone is the cause of the failure.
    // Each of the six creators is tried once, with one cause or the other.
    const WORD y16[] = {1};
    const BYTE y8[] = {1, 2, 3};
    CxImage image;
    EXPECT_FALSE(image.CreateFromY16TopToBottom(1, 1, nullptr));
    EXPECT_FALSE(image.CreateFromY8BottomToTop(1, 1, nullptr));
    EXPECT_FALSE(image.CreateFromRGBTopToBottom(1, 1, nullptr));
    EXPECT_FALSE(image.CreateFromY16BottomToTop(0, 1, y16));
    EXPECT_FALSE(image.CreateFromY8TopToBottom(1, 0, y8));
    EXPECT_FALSE(image.CreateFromRGBBottomToTop(0, 0, y8));
    EXPECT_FALSE(image.IsValid());
}

class CxImageLoadBuffer : public testing::Test {
protected:
    // Builds the string from iterators, so zero bytes in the frame are kept and do not end the
    // text.
    std::string Write(const std::string& name, const std::vector<BYTE>& bytes)
    {
        const std::string path = tevok::test::SandboxDir() + "/" + name;
        tevok::test::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
};

TEST_F(CxImageLoadBuffer, ReadsLittleEndianFramesTopRowFirst)
{
    // 2 x 2 samples 0x0110, 0x0220 (top row), 0x0330, 0x0440.
    const std::string path = Write("frame16.raw", {0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0x40, 0x04});
    CxImage image;
    ASSERT_TRUE(image.LoadY16Buffer(path.c_str(), 2, 2));
    // The bytes 10 01 form 0x0110, whose high byte is 1. Read in the other order the first pixel
    // would be 0x10.
    EXPECT_EQ(GreyRowsFromTop(image), (Rows{{1, 2}, {3, 4}}));
}

TEST_F(CxImageLoadBuffer, ReadsEightBitFramesBottomRowFirst)
{
    // The frame needs four bytes, and the fifth, 99, must not appear. Unlike the 16-bit loader,
    // this one puts the first row of the file at the bottom.
    const std::string path = Write("frame8.raw", {1, 2, 3, 4, 99});
    CxImage image;
    ASSERT_TRUE(image.LoadY8Buffer(path.c_str(), 2, 2)) << "a longer file is read up to the frame size";
    EXPECT_EQ(GreyRowsFromTop(image), (Rows{{3, 4}, {1, 2}}));
}

TEST_F(CxImageLoadBuffer, ShortOrMissingFilesLeaveNoImage)
{
    // Seven bytes serve both short cases, since 2 x 2 samples of two bytes and 4 x 2 samples of
    // one byte both need eight.
    const std::string shortFile = Write("short.raw", std::vector<BYTE>(2 * 2 * 2 - 1, 0x55));
    const std::string missing = tevok::test::SandboxDir() + "/missing.raw";
    // The absurd size guards the size calculation: in 32 bits 0xFFFFFFFF * 0xFFFFFFFF wraps to 1,
    // a frame that even the short file could fill. The width and height must therefore be checked
    // before their product is trusted.
    const struct {
        const char* name;
        std::function<bool(CxImage&)> load;
    } cases[] = {
        {"16-bit one byte short", [&](CxImage& i) { return i.LoadY16Buffer(shortFile.c_str(), 2, 2); }},
        {"8-bit one byte short", [&](CxImage& i) { return i.LoadY8Buffer(shortFile.c_str(), 4, 2); }},
        {"16-bit missing", [&](CxImage& i) { return i.LoadY16Buffer(missing.c_str(), 1, 1); }},
        {"8-bit missing", [&](CxImage& i) { return i.LoadY8Buffer(missing.c_str(), 1, 1); }},
        {"no path", [&](CxImage& i) { return i.LoadY8Buffer(nullptr, 1, 1); }},
        {"absurd size", [&](CxImage& i) { return i.LoadY16Buffer(shortFile.c_str(), 0xFFFFFFFF, 0xFFFFFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage image;
        // A valid picture is put in place first, to show that a failed load removes it.
        ASSERT_TRUE(image.Create(4, 4, 8));
        EXPECT_FALSE(c.load(image));
        EXPECT_FALSE(image.IsValid());
    }
}

TEST(CxImageCopy2, PastesAtColumnAndBufferRow)
{
    CxImage target;
    ASSERT_TRUE(target.Create(5, 4, 24));
    CxImage tile;
    ASSERT_TRUE(tile.Create(2, 2, 24));
    const RGBQUAD a{1, 2, 3, 0}, b{4, 5, 6, 0}, c{7, 8, 9, 0}, d{10, 11, 12, 0};
    tile.SetPixelColor(0, 0, a);
    tile.SetPixelColor(1, 0, b);
    tile.SetPixelColor(0, 1, c);
    tile.SetPixelColor(1, 1, d);

    ASSERT_TRUE(target.Copy2(tile, 3, 1));
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            RGBQUAD expected{};
            // The 2 x 2 tile at (3, 1) covers columns 3 and 4 and buffer rows 1 and 2, counted
            // from the bottom. It touches the right edge of the 5-pixel target exactly, so this is
            // also the largest column that fits. The other pixels keep the zeros from Create.
            if (x >= 3 && y >= 1 && y <= 2)
                expected = tile.GetPixelColor(x - 3, y - 1);
            EXPECT_EQ(target.GetPixelColor(x, y), expected);
        }
}

TEST(CxImageCopy2, RefusesSourcesThatDoNotFitOrDiffer)
{
    CxImage tile;
    ASSERT_TRUE(tile.Create(2, 2, 8));
    // The value 9 would show in the zeroed target if a refused paste had already copied a part.
    tile.SetPixelIndex(0, 0, 9);
    CxImage colour;
    // A single pixel would fit at (0, 0), so only the depth can be the reason for refusing it.
    ASSERT_TRUE(colour.Create(1, 1, 24));
    const struct {
        const char* name;
        const CxImage* source;
        long x, y;
    } cases[] = {
        {"past the right edge", &tile, 3, 0}, {"past the top", &tile, 0, 3},  {"left of the image", &tile, -1, 0},
        {"below the image", &tile, 0, -1},    {"other depth", &colour, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage target;
        ASSERT_TRUE(target.Create(4, 4, 8));
        EXPECT_FALSE(target.Copy2(*c.source, c.x, c.y));
        EXPECT_EQ(GreyRowsFromTop(target), Rows(4, std::vector<int>(4, 0)));
    }
}

TEST(CxImageHalf, TakesTheCornerPixelOrTheMeanOfEachBlock)
{
    // The buffer origin is the bottom left pixel, 10. An odd size is rounded down, so 3 x 3 gives
    // one pixel from the lower left block: (10 + 20 + 41 + 50) >> 2 = 121 >> 2 = 30, with the
    // fraction cut off. The top row and right column take no part.
    const CxImage source = GreyImage({{70, 80, 90}, {41, 50, 60}, {10, 20, 30}});
    CxImage half;
    ASSERT_TRUE(half.Half(source));
    EXPECT_EQ(GreyRowsFromTop(half), (Rows{{10}})) << "the pixel at the buffer origin";
    ASSERT_TRUE(half.Half2(source));
    EXPECT_EQ(GreyRowsFromTop(half), (Rows{{(10 + 20 + 41 + 50) >> 2}})) << "last row and column dropped";
    EXPECT_TRUE(half.IsGrayScale());

    const CxImage four = GreyImage({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    ASSERT_TRUE(half.Half(four));
    EXPECT_EQ(GreyRowsFromTop(half), (Rows{{5, 7}, {13, 15}}));
    // Source and target are the same object, so the source pixels must be read before the target's
    // buffer is replaced. The bottom blocks sum to 46 and 54, giving 11 and 13.
    CxImage self = four;
    ASSERT_TRUE(self.Half2(self));
    EXPECT_EQ(GreyRowsFromTop(self), (Rows{{(1 + 2 + 5 + 6) >> 2, (3 + 4 + 7 + 8) >> 2}, {11, 13}}));
}

TEST(CxImageHalf, KeepsDepthAndTypeAndRefusesSinglePixelSources)
{
    CxImage colour;
    ASSERT_TRUE(colour.Create(5, 4, 24, 2));
    colour.SetPixelColor(0, 0, RGBQUAD{9, 9, 9, 0});
    CxImage half;
    ASSERT_TRUE(half.Half(colour));
    EXPECT_EQ(half.GetBpp(), 24);
    EXPECT_EQ(half.GetType(), 2u);
    EXPECT_EQ(half.GetWidth(), 2u);
    EXPECT_EQ(half.GetHeight(), 2u);
    EXPECT_EQ(half.GetPixelColor(0, 0), RGBQUAD{}) << "colour images are created, not filled";

    // Half of 1 is 0 in whole numbers, so a picture one pixel wide or high has no blocks. The call
    // fails and also discards the 2 x 2 result held from before.
    for (auto [w, h] : {std::pair{1u, 5u}, {5u, 1u}}) {
        CxImage thin;
        ASSERT_TRUE(thin.Create(w, h, 8));
        EXPECT_FALSE(half.Half2(thin));
        EXPECT_FALSE(half.IsValid());
    }
    EXPECT_FALSE(half.Half(CxImage()));
}

TEST(CxImageAdd3, SumsEightBitInputsClippedAt255)
{
    const CxImage a = GreyImage({{100, 200, 7}});
    const CxImage b = GreyImage({{100, 100, 0}});
    const CxImage c = GreyImage({{1, 1}});
    CxImage colour;
    ASSERT_TRUE(colour.Create(3, 1, 24));
    colour.SetPixelColor(0, 0, RGBQUAD{50, 50, 50, 0});

    CxImage sum;
    // The second pixel sums to 200 + 100 + 1 = 301 and is held at 255 instead of wrapping to 45.
    // The third has no counterpart in c and stays 7 + 0.
    ASSERT_TRUE(sum.Add3(3, 1, &a, &b, &c));
    EXPECT_EQ(sum.GetBpp(), 8);
    EXPECT_EQ(GreyRowsFromTop(sum), (Rows{{201, 255, 7}})) << "c is smaller: nothing beyond its width";

    ASSERT_TRUE(sum.Add3(3, 1, &a, nullptr, &colour));
    EXPECT_EQ(GreyRowsFromTop(sum), (Rows{{100, 200, 7}})) << "missing and colour inputs count as 0";

    EXPECT_FALSE(sum.Add3(0, 1, &a, &b, &c));
}

TEST(CxImageMix, WeightsBaseAndChannelsByTheBasePercent)
{
    const CxImage base = GreyImage({{100}});
    const CxImage red = GreyImage({{200}});
    const CxImage green = GreyImage({{50}});
    CxImage colourBase;
    ASSERT_TRUE(colourBase.Create(1, 1, 24));
    colourBase.SetPixelColor(0, 0, RGBQUAD{100, 100, 100, 0});

    // The base goes into all three components, red and green only into their own. At 30 percent
    // the base gives 30 and the channels 70 percent, so green is 30 + 35 = 65 and red 30 + 140 =
    // 170; blue has no input and keeps 30. At full weight red would be 300 and is clipped. Without
    // a usable base the percentage is ignored.
    const struct {
        const char* name;
        const CxImage* base;
        long percent;
        RGBQUAD expected;
    } cases[] = {
        {"30 %: base 30, channels 70", &base, 30, {30, 30 + 35, 30 + 140, 0}},
        {"-1: all at full weight, clipped", &base, -1, {100, 150, 255, 0}},
        {"above 100 as -1", &base, 101, {100, 150, 255, 0}},
        {"no base: channels at 100", nullptr, 30, {0, 50, 200, 0}},
        {"a 24-bit base does not count", &colourBase, 30, {0, 50, 200, 0}},
        {"100 %: base only", &base, 100, {100, 100, 100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxImage mix;
        ASSERT_TRUE(mix.Mix3(1, 1, c.base, &red, &green, nullptr, c.percent));
        EXPECT_EQ(mix.GetBpp(), 24);
        EXPECT_EQ(mix.GetPixelColor(0, 0), c.expected);
    }
}

TEST(CxImageMix, FourthInputAddsItsColourAtTheChannelWeight)
{
    const CxImage base = GreyImage({{100, 0}});
    const CxImage red = GreyImage({{200, 0}});
    const CxImage green = GreyImage({{50, 0}});
    CxImage colour;
    ASSERT_TRUE(colour.Create(2, 1, 24));
    colour.SetPixelColor(0, 0, RGBQUAD{60, 10, 100, 0});
    colour.SetPixelColor(1, 0, RGBQUAD{255, 255, 255, 0});

    CxImage mix;
    ASSERT_TRUE(mix.Mix4(2, 1, &base, &red, &green, nullptr, &colour, 50));
    // At 50 percent the base and the channels weigh the same, and the colour picture is weighted
    // like a channel: blue is 50 + 60 / 2 = 80. In the second pixel 255 / 2 is cut to 127, not
    // rounded to 128.
    EXPECT_EQ(mix.GetPixelColor(0, 0), (RGBQUAD{50 + 30, 50 + 25 + 5, 50 + 100 + 50, 0}));
    EXPECT_EQ(mix.GetPixelColor(1, 0), (RGBQUAD{127, 127, 127, 0}));

    const CxImage grey = GreyImage({{255, 255}});
    ASSERT_TRUE(mix.Mix4(2, 1, &base, &red, &green, nullptr, &grey, 50));
    EXPECT_EQ(mix.GetPixelColor(0, 0), (RGBQUAD{50, 75, 150, 0})) << "an 8-bit colour input does not count";

    EXPECT_FALSE(mix.Mix4(2, 0, &base, &red, &green, nullptr, &colour, 50));
    // The empty size also clears the result of the earlier mix.
    EXPECT_FALSE(mix.IsValid());
}

TEST(CxImageGray2, IsTheBrightestComponent)
{
    CxImage image;
    ASSERT_TRUE(image.Create(2, 1, 24));
    image.SetPixelColor(0, 0, RGBQUAD{10, 200, 30, 0});
    image.SetPixelColor(1, 0, RGBQUAD{90, 20, 30, 0});
    EXPECT_EQ(image.GetPixelGray2(0, 0), 200);
    EXPECT_EQ(image.GetPixelGray2(1, 0), 90);
    // Column 2 lies just outside the two-pixel row, where the result is 0 rather than a failure.
    EXPECT_EQ(image.GetPixelGray2(2, 0), 0);
}

} // namespace
