/*
 * Builds small bitmaps in memory, passes them to SaveTIFF, and checks both the files it writes and
 * the blocks it turns down. MakeBlock fills the pixels from Block::Value and the reading side
 * recomputes the same formula through StoredRow, so no reference image is needed. Each written
 * file is examined twice: tiffinfo must decode it without complaint, then libtiff reads back its
 * tags, colour map and samples. The refusal test saves a good file first and compares it with
 * itself after each bad block, and the last test aims at a folder that does not exist.
 */
#include "koralib/KoraLib.h"

#include "OutsideTools.h"
#include "TestSandbox.h"
#include "win/GdiRecords.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Seven pixels a line: 8-bit and 24-bit rows carry padding, 16-bit rows too (14 bytes to 16).
constexpr LONG kWidth = 7;
constexpr LONG kHeight = 5;

std::string SandboxPath(const std::string& name) { return tevok::test::SandboxDir() + "/" + name; }

enum class Palette { None, Grey, Colour };

// A packed bitmap whose stored row r holds value(x, r) in every sample of pixel x.
struct Block {
    std::vector<BYTE> bytes;
    WORD bits = 8;
    bool topDown = false;

    // The steps differ between the two bytes: one pixel to the right adds 2 to the high byte and 3
    // to the low one, so Value(1, 0) is 0x155A and swapped bytes or shifted pixels show. The
    // largest value, Value(6, 4), is 0x6369 and still fits a WORD.
    static int Value(LONG x, LONG storedRow) { return 0x1357 + 0x0203 * x + 0x1100 * storedRow; }
    // The stored row that the picture shows at `y` from the top.
    LONG StoredRow(LONG y) const { return topDown ? y : kHeight - 1 - y; }
};

// RGBQUAD lists blue, green, red, so entry 90 is blue 90, green 165, red 30. Blue and green are
// never equal, because i and 255 - i cannot meet at a whole number; no entry is a grey, and the
// palette cannot pass for a grey ramp.
RGBQUAD ColourEntry(int i)
{
    return RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 3), 0};
}

// Lays out header, optional palette and rows back to back, as a packed bitmap requires. An 8-bit
// block takes 40 + 40 = 80 bytes without a palette and 40 + 1024 + 40 = 1104 with one.
Block MakeBlock(WORD bits, Palette palette = Palette::None, bool topDown = false)
{
    Block b;
    b.bits = bits;
    b.topDown = topDown;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = kWidth;
    // A negative height marks the rows as stored from the top down; a positive one means the
    // bottom row comes first.
    info.biHeight = topDown ? -kHeight : kHeight;
    info.biPlanes = 1;
    info.biBitCount = bits;
    info.biCompression = BI_RGB;
    info.biClrUsed = palette == Palette::None ? 0 : 256;
    // Rows are rounded up to whole 32-bit units. Seven 24-bit pixels need 168 bits, (168 + 31) /
    // 32 = 6 units, so 24 bytes of which 3 are padding; 8-bit rows grow from 7 bytes to 8.
    const size_t stride = (static_cast<size_t>(kWidth) * bits + 31) / 32 * 4;
    // The 0xEE filler survives in the row padding. No sample written below has that value, so
    // padding taken for pixels fails the comparison.
    b.bytes.resize(sizeof info + info.biClrUsed * sizeof(RGBQUAD) + stride * kHeight, 0xEE);
    std::memcpy(b.bytes.data(), &info, sizeof info);
    for (int i = 0; i < static_cast<int>(info.biClrUsed); ++i) {
        const RGBQUAD entry = palette == Palette::Grey
            ? RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0}
            : ColourEntry(i);
        std::memcpy(b.bytes.data() + sizeof info + 4 * i, &entry, sizeof entry);
    }
    BYTE* rows = b.bytes.data() + sizeof info + info.biClrUsed * sizeof(RGBQUAD);
    for (LONG r = 0; r < kHeight; ++r)
        for (LONG x = 0; x < kWidth; ++x) {
            const int v = Block::Value(x, r);
            BYTE* p = rows + r * stride + x * (bits / 8);
            if (bits == 16) {
                const WORD w = static_cast<WORD>(v);
                std::memcpy(p, &w, sizeof w);
            } else {
                // Samples of a 24-bit pixel are 40 apart, which tells the channels from one
                // another. An 8-bit pixel runs this loop once and gets the plain low byte of v.
                for (int c = 0; c < bits / 8; ++c)
                    p[c] = static_cast<BYTE>(v + 40 * c);
            }
        }
    return b;
}

bool Save(const std::string& path, const Block& b, bool sixteenBit)
{
    return SaveTIFF(path.c_str(), b.bytes.data(), b.bytes.size(), sixteenBit);
}

// One row of the table: the first fields choose the bitmap and the switch given to SaveTIFF, and
// samples, tiffBits and photometric are the tags expected in the file.
struct Written {
    const char* what;
    WORD bits;
    Palette palette;
    bool topDown;
    bool sixteenBit;
    std::uint16_t samples;
    std::uint16_t tiffBits;
    std::uint16_t photometric;
};

// A grey palette must come out as plain greyscale and a coloured one as a palette image. The
// 16-bit bitmap is tried with the switch off and on, and both must give 16-bit samples.
const Written kWritten[] = {
    {"8-bit without palette", 8, Palette::None, false, false, 1, 8, PHOTOMETRIC_MINISBLACK},
    {"8-bit grey", 8, Palette::Grey, false, false, 1, 8, PHOTOMETRIC_MINISBLACK},
    {"8-bit colour palette", 8, Palette::Colour, false, false, 1, 8, PHOTOMETRIC_PALETTE},
    {"8-bit grey top-down", 8, Palette::Grey, true, false, 1, 8, PHOTOMETRIC_MINISBLACK},
    {"24-bit", 24, Palette::None, false, false, 3, 8, PHOTOMETRIC_RGB},
    {"16-bit", 16, Palette::None, false, false, 1, 16, PHOTOMETRIC_MINISBLACK},
    {"16-bit with the switch", 16, Palette::None, false, true, 1, 16, PHOTOMETRIC_MINISBLACK},
    {"16-bit top-down", 16, Palette::None, true, true, 1, 16, PHOTOMETRIC_MINISBLACK},
};

TEST(SaveTIFF, WritesEachBitmapKindWithItsPixelsTopRowFirst)
{
    for (const Written& c : kWritten) {
        SCOPED_TRACE(c.what);
        const Block b = MakeBlock(c.bits, c.palette, c.topDown);
        const std::string path = SandboxPath(std::string(c.what) + ".tif");
        ASSERT_TRUE(Save(path, b, c.sixteenBit));

        ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
        const std::string out = path + ".out";
        // With -D the tool also decodes the image data, not just the tags. Its error stream goes
        // into the same file as its output, so the searches below see warnings as well, and the
        // quotes are needed because the case names contain spaces.
        EXPECT_EQ(std::system(("tiffinfo -D '" + path + "' >'" + out + "' 2>&1").c_str()), 0);
        const std::string info = tevok::test::ReadFileText(out);
        // Leaving off the first letter lets the search match both "Error" and "error"; the warning
        // search works the same way.
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_EQ(info.find("arning"), std::string::npos) << info;

        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint32_t width = 0, height = 0;
        std::uint16_t bits = 0, samples = 0, photometric = 0, orientation = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        // The defaulted getter supplies the standard's value when a tag is absent, so a file
        // without an orientation tag counts as top-left. The plain getter leaves its variable at 0
        // instead, which fails the size checks.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(width, static_cast<std::uint32_t>(kWidth));
        EXPECT_EQ(height, static_cast<std::uint32_t>(kHeight));
        EXPECT_EQ(bits, c.tiffBits);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
        if (c.palette == Palette::Colour) {
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            // libtiff hands out pointers to its own arrays, so they must be read before TIFFClose
            // and not freed.
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue));
            for (int i = 0; i < 256; ++i) {
                const RGBQUAD e = ColourEntry(i);
                // Colour map entries are 16 bits wide, and the high byte carries the 8-bit colour.
                // Both usual ways of widening pass: 165 may be stored as 0xA500 or 0xA5A5.
                ASSERT_EQ(red[i] >> 8, e.rgbRed) << "entry " << i;
                ASSERT_EQ(green[i] >> 8, e.rgbGreen) << "entry " << i;
                ASSERT_EQ(blue[i] >> 8, e.rgbBlue) << "entry " << i;
            }
        }
        std::vector<BYTE> row(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (LONG y = 0; y < kHeight; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
            for (LONG x = 0; x < kWidth; ++x) {
                SCOPED_TRACE("x " + std::to_string(x) + ", y " + std::to_string(y));
                // Picture row y is turned back into the stored row it came from: for a bottom-up
                // block y 0 is stored row 4, for a top-down block stored row 0.
                const int v = Block::Value(x, b.StoredRow(y));
                if (c.bits == 16) {
                    WORD w = 0;
                    std::memcpy(&w, row.data() + 2 * x, sizeof w);
                    ASSERT_EQ(w, static_cast<WORD>(v));
                } else if (c.bits == 24) {
                    // Bitmap order blue, green, red; TIFF order red, green, blue.
                    ASSERT_EQ(row[3 * x], static_cast<BYTE>(v + 80));
                    ASSERT_EQ(row[3 * x + 1], static_cast<BYTE>(v + 40));
                    ASSERT_EQ(row[3 * x + 2], static_cast<BYTE>(v));
                } else {
                    ASSERT_EQ(row[x], static_cast<BYTE>(v));
                }
            }
        }
        TIFFClose(tif);
    }
}

// Each bad block is saved over a good file, so the test covers the return value and also that a
// refusal happens before the old contents are touched.
TEST(SaveTIFF, RefusesBlocksItCannotReadWhollyAndKeepsTheOldFile)
{
    const std::string path = SandboxPath("kept.tif");
    const Block good = MakeBlock(8, Palette::Grey);
    ASSERT_TRUE(Save(path, good, false));
    const std::string before = tevok::test::ReadFileText(path);

    struct Bad {
        const char* why;
        Block block;
        bool sixteenBit;
    };
    std::vector<Bad> cases;
    cases.push_back({"the 16-bit switch on an 8-bit bitmap", MakeBlock(8, Palette::Grey), true});
    cases.push_back({"the 16-bit switch on a 24-bit bitmap", MakeBlock(24), true});
    Block cut = MakeBlock(16);
    // The byte removed is padding, since a 16-bit row has 14 bytes of pixels in 16. Even so the
    // block must be refused: the last row has to be present with its padding.
    cut.bytes.pop_back();
    cases.push_back({"rows cut short", cut, false});
    Block header = MakeBlock(8);
    // One byte less than the 40-byte BITMAPINFOHEADER.
    header.bytes.resize(39);
    cases.push_back({"header cut short", header, false});
    // Takes the block by value and edits the header of that copy, leaving the byte count alone, so
    // the header's claims can disagree with what the block holds.
    const auto withHeader = [](Block b, auto change) {
        BITMAPINFOHEADER info;
        std::memcpy(&info, b.bytes.data(), sizeof info);
        change(info);
        std::memcpy(b.bytes.data(), &info, sizeof info);
        return b;
    };
    cases.push_back({"32-bit",
                     withHeader(MakeBlock(16),
                                [](BITMAPINFOHEADER& i) {
                                    i.biBitCount = 32;
                                    // Three 32-bit pixels make a 12-byte row, so five rows need 60
                                    // of the 80 bytes available. The block is long enough, which
                                    // leaves the bit depth as the reason to refuse it.
                                    i.biWidth = 3;
                                }),
                     false});
    cases.push_back({"compressed", withHeader(MakeBlock(8), [](BITMAPINFOHEADER& i) { i.biCompression = 1; }), false});
    cases.push_back({"no width", withHeader(MakeBlock(8), [](BITMAPINFOHEADER& i) { i.biWidth = 0; }), false});
    cases.push_back({"no height", withHeader(MakeBlock(8), [](BITMAPINFOHEADER& i) { i.biHeight = 0; }), false});
    cases.push_back({"a palette larger than 256",
                     withHeader(MakeBlock(8, Palette::Grey), [](BITMAPINFOHEADER& i) { i.biClrUsed = 257; }), false});
    cases.push_back({"a palette the block does not hold",
                     withHeader(MakeBlock(8), [](BITMAPINFOHEADER& i) { i.biClrUsed = 256; }), false});
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(Save(path, c.block, c.sixteenBit));
        EXPECT_EQ(tevok::test::ReadFileText(path), before);
    }
    EXPECT_FALSE(SaveTIFF(path.c_str(), nullptr, 0, false));
    EXPECT_FALSE(SaveTIFF("", good.bytes.data(), good.bytes.size(), false));
    EXPECT_FALSE(SaveTIFF(nullptr, good.bytes.data(), good.bytes.size(), false));
}

TEST(SaveTIFF, AFileThatCannotBeWrittenIsAFailure)
{
    const std::string path = SandboxPath("no-such-folder/still.tif");
    for (const WORD bits : {WORD{8}, WORD{16}, WORD{24}}) {
        SCOPED_TRACE(bits);
        // The switch is on for the 16-bit block alone, because the other depths would be refused
        // for it and the path would never be put to the test.
        EXPECT_FALSE(Save(path, MakeBlock(bits), bits == 16));
    }
    // A failed save must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(SandboxPath("no-such-folder")));
}

} // namespace
