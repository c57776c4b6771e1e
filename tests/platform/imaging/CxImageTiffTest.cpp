/*
 * Covers saving 16-bit grey frames as TIFF, and reading and writing through file objects.
 * SaveY16Tiff is checked by opening its output with libtiff and comparing tags and rows. EncodeY16
 * is given an in-memory file that refuses data beyond a chosen size, so that failed writes can be
 * provoked. CxIOFile is tested on its own, both as owner of a stream it opened and as borrower of
 * one handed to it.
 */
#include "ImagingTestSupport.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string SandboxPath(const std::string& name) { return tevok::test::SandboxDir() + "/" + name; }

TEST(CxIOFile, ReadsWritesAndSeeksLikeAStream)
{
    const std::string path = SandboxPath("stream.bin");
    CxIOFile file;
    EXPECT_EQ(file.Tell(), -1) << "nothing open";
    ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
    EXPECT_EQ(file.Write("abcdef", 1, 6), 6u);
    EXPECT_EQ(file.Size(), 6);
    EXPECT_EQ(file.Tell(), 6) << "measuring keeps the position";
    // The seek also separates writing from reading, which C requires on a stream opened for both.
    // It lands at 6 - 4 = 2, so one item of 2 bytes reads "cd", and the next request for 3 bytes
    // gets the 2 left and sets end of file.
    ASSERT_TRUE(file.Seek(-4, SEEK_END));
    char two[3] = {};
    EXPECT_EQ(file.Read(two, 2, 1), 1u);
    EXPECT_STREQ(two, "cd");
    EXPECT_EQ(file.Read(two, 1, 3), 2u);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Error(), 0);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.Open((path + "/not-a-folder/x").c_str(), "rb"));
}

TEST(CxIOFile, LeavesAnAttachedStreamOpen)
{
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    {
        CxIOFile file(fp);
        EXPECT_EQ(file.Write("xy", 1, 2), 2u);
    }
    EXPECT_EQ(std::fputc('z', fp), 'z') << "still open after the wrapper is gone";
    // Besides going back to the start, this is the reposition C needs between writing and reading
    // one stream.
    std::rewind(fp);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, fp), 3u);
    EXPECT_STREQ(text, "xyz");
    std::fclose(fp);
}

// TIFFGetField writes through unchecked pointers, so the field sizes must match libtiff's tag
// types: 32 bits for the first three, 16 for the rest. An unset tag leaves its 0, which differs
// from every expected value.
struct TiffField {
    std::uint32_t width = 0, length = 0, rowsPerStrip = 0;
    std::uint16_t compression = 0, planar = 0, bits = 0, samples = 0, photometric = 0, orientation = 0;
};

TEST(CxImageSaveY16Tiff, WritesOneUncompressedGreyStripThatReadsBack)
{
    std::vector<WORD> ramp(7 * 5);
    // The largest value is 34 * 1871 + 3 = 63617, so the ramp never wraps and its samples all
    // differ.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<WORD>(i * 1871 + 3);
    // 0x00FF and 0xFF00 turn into each other when their bytes are swapped, so a wrong byte order
    // would show.
    const struct {
        const char* name;
        DWORD width, height;
        std::vector<WORD> samples;
    } cases[] = {
        {"1 x 1", 1, 1, {0xABCD}},
        {"extremes", 2, 2, {0x0000, 0xFFFF, 0x00FF, 0xFF00}},
        {"7 x 5 ramp", 7, 5, ramp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = SandboxPath(std::string("frame-") + std::to_string(c.width) + ".tif");
        ASSERT_TRUE(CxImage::SaveY16Tiff(path.c_str(), c.width, c.height, c.samples.data()));

        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        TiffField f;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.length);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &f.rowsPerStrip);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &f.compression);
        TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &f.planar);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
        TIFFGetField(tif, TIFFTAG_ORIENTATION, &f.orientation);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.length, c.height);
        EXPECT_EQ(f.rowsPerStrip, c.height);
        EXPECT_EQ(f.compression, COMPRESSION_NONE);
        EXPECT_EQ(f.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(f.bits, 16);
        EXPECT_EQ(f.samples, 1);
        EXPECT_EQ(f.photometric, PHOTOMETRIC_MINISBLACK);
        EXPECT_EQ(f.orientation, ORIENTATION_TOPLEFT);
        EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
        // Both checks hold together only for a little-endian file on a little-endian machine.
        EXPECT_FALSE(TIFFIsByteSwapped(tif)) << "the machine's byte order";
        EXPECT_FALSE(TIFFIsBigEndian(tif));

        std::vector<WORD> row(c.width);
        for (DWORD r = 0; r < c.height; ++r) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), r), 1);
            EXPECT_EQ(row, std::vector<WORD>(c.samples.begin() + r * c.width, c.samples.begin() + (r + 1) * c.width))
                << "row " << r << " from the top";
        }
        EXPECT_EQ(TIFFReadDirectory(tif), 0) << "one image only";
        TIFFClose(tif);
    }
}

TEST(CxImageSaveY16Tiff, FailsWithoutAFrameOrAFile)
{
    const WORD sample = 1;
    const std::string path = SandboxPath("refused.tif");
    EXPECT_FALSE(CxImage::SaveY16Tiff(path.c_str(), 1, 1, nullptr));
    EXPECT_FALSE(CxImage::SaveY16Tiff(path.c_str(), 0, 1, &sample));
    EXPECT_FALSE(CxImage::SaveY16Tiff(nullptr, 1, 1, &sample));
    EXPECT_FALSE(tevok::test::FileExists(path)) << "nothing created for a refused frame";
    EXPECT_FALSE(CxImage::SaveY16Tiff(SandboxPath("no/such/folder.tif").c_str(), 1, 1, &sample));
}

// An in-memory file whose writes fail after a byte budget.
class BudgetFile : public CxFile {
public:
    explicit BudgetFile(size_t budget) : m_budget(budget) { }
    size_t Read(void*, size_t, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        const size_t bytes = size * count;
        // A write is taken whole or not at all. The budget limits the end position, not the sum of
        // bytes written, so going back to rewrite earlier bytes costs nothing.
        if (m_position + bytes > m_budget)
            return 0;
        // After a seek past the end, growing the buffer fills the gap with zeros.
        if (data.size() < m_position + bytes)
            data.resize(m_position + bytes);
        std::memcpy(data.data() + m_position, buffer, bytes);
        m_position += bytes;
        return count;
    }
    bool Seek(long offset, int origin) override
    {
        const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<long>(m_position) : Size();
        // A position before the start is refused and the old one kept; one past the end is
        // allowed.
        if (base + offset < 0)
            return false;
        m_position = static_cast<size_t>(base + offset);
        return true;
    }
    long Tell() override { return static_cast<long>(m_position); }
    long Size() override { return static_cast<long>(data.size()); }
    bool Flush() override { return true; }
    bool Eof() override { return m_position >= data.size(); }
    long Error() override { return 0; }

    std::vector<BYTE> data;

private:
    size_t m_budget;
    size_t m_position = 0;
};

TEST(CxImageTIF, ReportsAStripOrDirectoryThatCannotBeWritten)
{
    std::vector<WORD> frame(64 * 64, 0x1234);
    const size_t stripBytes = frame.size() * sizeof(WORD);

    BudgetFile roomy(1 << 20);
    EXPECT_TRUE(CxImageTIF::EncodeY16(&roomy, 64, 64, frame.data()));
    ASSERT_GE(roomy.data.size(), stripBytes + 8);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(std::string(roomy.data.begin(), roomy.data.begin() + 4), std::string("II*\0", 4));

    // The strip is 64 * 64 * 2 = 8192 bytes. A budget of 100 cannot hold it, while 8200 covers the
    // 8-byte header and the strip but leaves nothing for the directory.
    for (size_t budget : {size_t{100}, stripBytes + 8}) {
        SCOPED_TRACE(budget);
        BudgetFile tight(budget);
        EXPECT_FALSE(CxImageTIF::EncodeY16(&tight, 64, 64, frame.data()));
    }
    EXPECT_FALSE(CxImageTIF::EncodeY16(nullptr, 1, 1, frame.data()));
}

} // namespace
