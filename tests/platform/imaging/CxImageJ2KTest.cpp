/*
 * Checks that CxImage writes and reads JPEG 2000 without losing a value, both as JP2 and as J2K,
 * and that cut, foreign or incompletely written data is reported as a failure. Generated pictures
 * are saved and then loaded again or passed to the OpenJPEG command line tools, whose output is
 * compared with the original pixel by pixel. A last test builds an 8-bit bitmap by hand and reuses
 * the same picture comparison. Image rows count from the bottom, while the tools deliver the top
 * row first.
 */
#include "ImagingTestSupport.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string SandboxPath(const std::string& name) { return tevok::test::SandboxDir() + "/" + name; }

// Odd sizes: rows carry padding, and the wavelet levels must fit a small picture.
constexpr DWORD kWidth = 13;
constexpr DWORD kHeight = 7;

enum class Kind { Grey, Palette, Colour };

// Every pixel differs from its neighbours and from its mirror images; not smooth, since the codec
// must keep every value.
CxImage Pattern(Kind kind)
{
    CxImage image;
    image.Create(kWidth, kHeight, kind == Kind::Colour ? 24 : 8);
    if (kind == Kind::Palette) {
        RGBQUAD pal[256];
        for (int i = 0; i < 256; ++i)
            pal[i] = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), static_cast<BYTE>(i), 0};
        image.SetPalette(pal, 256);
    }
    for (long y = 0; y < static_cast<long>(kHeight); ++y)
        for (long x = 0; x < static_cast<long>(kWidth); ++x) {
            // The sum exceeds a byte and is meant to wrap: at (12, 6) it is 228 + 222 + 2 = 452,
            // stored as 196. These jumps leave a lossy encoding little chance of returning the
            // same values.
            const BYTE v = static_cast<BYTE>(x * 19 + y * 37 + (x * y) % 7);
            if (kind == Kind::Colour)
                image.SetPixelColor(x, y, RGBQUAD{v, static_cast<BYTE>(v ^ 0x5A), static_cast<BYTE>(255 - v), 0});
            else
                image.SetPixelIndex(x, y, v);
        }
    return image;
}

const char* Name(Kind kind) { return kind == Kind::Palette ? "palette" : kind == Kind::Grey ? "grey" : "colour"; }

struct Form {
    DWORD format;
    const char* extension;
};
const Form kForms[] = {{CXIMAGE_FORMAT_JP2, "jp2"}, {CXIMAGE_FORMAT_J2K, "j2k"}};

// Compares colours, not indices, so that a palette original can be matched with its 24-bit copy.
// An 8-bit result must also have a grey colour table. A failed ASSERT leaves this function only;
// the calling test goes on with its next case.
void ExpectSamePicture(const CxImage& read, const CxImage& written, WORD bpp)
{
    ASSERT_EQ(read.GetWidth(), kWidth);
    ASSERT_EQ(read.GetHeight(), kHeight);
    ASSERT_EQ(read.GetBpp(), bpp);
    if (bpp == 8) {
        ASSERT_TRUE(read.IsGrayScale());
    }
    for (long y = 0; y < static_cast<long>(kHeight); ++y)
        for (long x = 0; x < static_cast<long>(kWidth); ++x)
            ASSERT_EQ(read.GetPixelColor(x, y), written.GetPixelColor(x, y)) << x << "," << y;
}

TEST(CxImageJ2K, KeepsEveryPixelInBothForms)
{
    for (const Form& form : kForms)
        for (const Kind kind : {Kind::Grey, Kind::Palette, Kind::Colour}) {
            SCOPED_TRACE(std::string(form.extension) + " " + Name(kind));
            const CxImage written = Pattern(kind);
            const std::string path = SandboxPath(std::string("case-") + Name(kind) + "." + form.extension);
            ASSERT_TRUE(written.Save(path.c_str(), form.format));
            // Grey stays one grey component; a palette picture becomes colour.
            const WORD bpp = kind == Kind::Grey ? 8 : 24;
            // The first pass names the format, the second leaves it to be recognised from the
            // file.
            for (const DWORD type : {form.format, DWORD{CXIMAGE_FORMAT_UNKNOWN}}) {
                CxImage read;
                ASSERT_TRUE(read.Load(path.c_str(), type));
                ExpectSamePicture(read, written, bpp);
            }
        }
}

// opj_dump reads the file; opj_decompress, a decoder of its own, gives our top row first and every
// value unchanged.
TEST(CxImageJ2K, OutsideToolsReadWhatWeWrite)
{
    ASSERT_TRUE(tevok::test::NeedTool("opj_dump"));
    ASSERT_TRUE(tevok::test::NeedTool("opj_decompress"));
    const CxImage grey = Pattern(Kind::Grey);
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.extension);
        const std::string path = SandboxPath(std::string("tool.") + form.extension);
        ASSERT_TRUE(grey.Save(path.c_str(), form.format));
        const std::string dump = path + ".dump";
        EXPECT_EQ(std::system(("opj_dump -i '" + path + "' >'" + dump + "' 2>&1").c_str()), 0);
        const std::string text = tevok::test::ReadFileText(dump);
        // The dump is searched as well as the exit status, so an error that is only printed still
        // counts. A single component shows that grey was not widened to three equal channels.
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        EXPECT_NE(text.find("numcomps=1"), std::string::npos) << text;

        // Raw output: the samples alone, top row first.
        const std::string raw = path + ".raw";
        ASSERT_EQ(std::system(("opj_decompress -i '" + path + "' -o '" + raw + "' >/dev/null 2>&1").c_str()), 0);
        const std::string bytes = tevok::test::ReadFileText(raw);
        // 13 * 7 = 91 bytes: one per sample, with no header and no row padding. This has to hold
        // before the samples can be addressed as row * kWidth + x.
        ASSERT_EQ(bytes.size(), kWidth * kHeight);
        for (DWORD row = 0; row < kHeight; ++row)
            for (DWORD x = 0; x < kWidth; ++x)
                ASSERT_EQ(static_cast<BYTE>(bytes[row * kWidth + x]),
                          grey.GetPixelIndex(static_cast<long>(x), static_cast<long>(kHeight - 1 - row)))
                    << "row " << row << " from the top, x " << x;
    }
}

TEST(CxImageJ2K, ADamagedOrForeignFileLeavesNoImage)
{
    CxMemFile whole;
    ASSERT_TRUE(Pattern(Kind::Colour).Encode(&whole, CXIMAGE_FORMAT_JP2));
    const std::string& data = whole.Data();
    // The cuts range from an empty stream to one that lacks just its last two bytes. Even that one
    // must fail instead of giving a nearly complete picture.
    for (const size_t keep : {size_t{0}, size_t{12}, data.size() / 2, data.size() - 2}) {
        SCOPED_TRACE("first " + std::to_string(keep) + " bytes");
        CxMemFile cut(data.substr(0, keep));
        CxImage read;
        EXPECT_FALSE(read.Decode(&cut, CXIMAGE_FORMAT_JP2));
        EXPECT_FALSE(read.IsValid());
    }
    CxMemFile bmp;
    ASSERT_TRUE(Pattern(Kind::Grey).Encode(&bmp, CXIMAGE_FORMAT_BMP));
    // Encoding leaves the stream behind the last byte written. Without the rewind, Decode would
    // fail for want of data and not because the content is a bitmap.
    ASSERT_TRUE(bmp.Seek(0, SEEK_SET));
    CxImage read;
    // The caller's format code is binding: a readable bitmap announced as JP2 is refused and not
    // recognised as what it is.
    EXPECT_FALSE(read.Decode(&bmp, CXIMAGE_FORMAT_JP2));
    EXPECT_FALSE(read.IsValid());
}

// A stream that takes `room` bytes and then refuses, as a full disk does.
class FullFile : public CxMemFile {
public:
    explicit FullFile(size_t room) : m_room(room) { }
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        // The remaining room is divided by the item size and rounded down: with 10 bytes left,
        // items of 4 bytes fit twice. The inner minimum keeps the unsigned subtraction from going
        // below zero.
        const size_t items = std::min(count, size ? (m_room - std::min(m_room, m_taken)) / size : 0);
        m_taken += items * size;
        return CxMemFile::Write(buffer, size, items);
    }

private:
    size_t m_room;
    size_t m_taken = 0;
};

TEST(CxImageJ2K, AShortWriteIsAFailure)
{
    const CxImage image = Pattern(Kind::Colour);
    for (const Form& form : kForms) {
        CxMemFile whole;
        ASSERT_TRUE(image.Encode(&whole, form.format));
        for (const size_t room : {size_t{0}, size_t{10}, whole.Data().size() / 2, whole.Data().size() - 1}) {
            SCOPED_TRACE(std::string(form.extension) + ", room " + std::to_string(room));
            FullFile full(room);
            EXPECT_FALSE(image.Encode(&full, form.format));
        }
    }
}

// An 8-bit bitmap file without a palette (the rows follow the header) reads as grey, its bytes the
// grey values; none of the rows is taken for a palette.
TEST(CxImageBmp, AnEightBitFileWithoutPaletteReadsAsGrey)
{
    const CxImage grey = Pattern(Kind::Grey);
    // Rows of 13 pixels take 16 bytes with padding, so the file has 54 + 16 * 7 = 166 bytes.
    const DWORD stride = grey.GetEffWidth();
    std::string file(14 + 40 + stride * kHeight, '\0');
    BITMAPINFOHEADER info{};
    // The remaining fields stay zero, the palette count among them. For 8 bits a count of 0
    // normally stands for 256 entries, so only the row offset of 54, directly behind the two
    // headers, tells that there is no palette.
    info.biSize = 40;
    info.biWidth = kWidth;
    info.biHeight = kHeight;
    info.biPlanes = 1;
    info.biBitCount = 8;
    const std::uint32_t size = static_cast<std::uint32_t>(file.size());
    const std::uint32_t offBits = 54;
    file[0] = 'B';
    file[1] = 'M';
    // The fields at 2 and 10 are not aligned for a 32-bit store, hence memcpy. The bytes go out in
    // the order of the host, which must be little-endian for a valid bitmap.
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &offBits, 4);
    std::memcpy(file.data() + 14, &info, sizeof info);
    // The image's buffer can be copied as it stands, since both it and the bitmap begin with the
    // bottom row and pad rows to four bytes.
    std::memcpy(file.data() + 54, grey.GetBits(), stride * kHeight);
    CxMemFile bmp(file);
    CxImage read;
    ASSERT_TRUE(read.Decode(&bmp, CXIMAGE_FORMAT_UNKNOWN));
    ExpectSamePicture(read, grey, 8);
}

} // namespace
