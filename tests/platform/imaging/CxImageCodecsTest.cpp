/*
 * Writes small generated pictures through CxImage's BMP, PNG, JPEG and TIFF codecs and judges the
 * results by loading them back, by handing them to other decoders, and by cutting short the output
 * or the input. A table of formats and picture kinds, with the depth and error allowed after
 * loading, drives the round trip, the tool run and the cut-file test. Image rows count from the
 * bottom, so a file that stores the top row first begins with y = kHeight - 1. The tests share one
 * sandbox directory and keep apart through their file names.
 */
#include "ImagingTestSupport.h"

#include "OutsideTools.h"
#include "TestSandbox.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string SandboxPath(const std::string& name) { return tevok::test::SandboxDir() + "/" + name; }

// Odd width, so rows carry padding; every pixel differs from its neighbours and its mirror images.
constexpr DWORD kWidth = 13;
constexpr DWORD kHeight = 7;

// Palette and Grey are both 8-bit and receive the same indices. They differ only in the colour
// table, which decides what a format without palettes has to store.
enum class Kind { Palette, Grey, Colour };

// The values run from 40 at (0, 0) to 40 + 120 + 90 = 250 at (12, 6), so the cast to BYTE does not
// wrap and the slope stays even. Grey sets no palette and relies on the one Create leaves. The
// bottom row holds 40 to 160 and the top row 130 to 250, which lets a flipped picture be told from
// an upright one.
CxImage Pattern(Kind kind)
{
    CxImage image;
    image.Create(kWidth, kHeight, kind == Kind::Colour ? 24 : 8);
    if (kind == Kind::Palette) {
        // Blue falls while green and red rise: index 40 becomes {215, 20, 40}. No entry has three
        // equal components, so a loader that put a grey ramp in place of the stored palette would
        // be noticed.
        RGBQUAD pal[256];
        for (int i = 0; i < 256; ++i)
            pal[i] = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), static_cast<BYTE>(i), 0};
        image.SetPalette(pal, 256);
    }
    for (long y = 0; y < static_cast<long>(kHeight); ++y)
        for (long x = 0; x < static_cast<long>(kWidth); ++x) {
            // Smooth enough for JPEG to keep within a few levels.
            const BYTE v = static_cast<BYTE>(40 + 10 * x + 15 * y);
            if (kind == Kind::Colour)
                image.SetPixelColor(x, y, RGBQUAD{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(60 + 20 * y), 0});
            else
                image.SetPixelIndex(x, y, v);
        }
    return image;
}

const char* Name(Kind kind) { return kind == Kind::Palette ? "palette" : kind == Kind::Grey ? "grey" : "colour"; }

// What to write and how it may look once loaded. For a 24-bit result a tolerance of 0 means equal
// colours, as there are no indices to compare.
struct Case {
    DWORD format;
    const char* extension;
    Kind kind;
    WORD loadedBpp;
    int tolerance; // per colour component; 0 = indices and palette exactly
};

// BMP, PNG and TIFF give back the depth that was written. JPEG has no palettes, so the palette
// picture is stored as colour and loads with 24 bits, while the grey one stays 8-bit and is held
// to 6 levels instead of 24.
const Case kCases[] = {
    {CXIMAGE_FORMAT_BMP, "bmp", Kind::Palette, 8, 0}, {CXIMAGE_FORMAT_BMP, "bmp", Kind::Grey, 8, 0},
    {CXIMAGE_FORMAT_BMP, "bmp", Kind::Colour, 24, 0}, {CXIMAGE_FORMAT_PNG, "png", Kind::Palette, 8, 0},
    {CXIMAGE_FORMAT_PNG, "png", Kind::Grey, 8, 0},    {CXIMAGE_FORMAT_PNG, "png", Kind::Colour, 24, 0},
    {CXIMAGE_FORMAT_TIF, "tif", Kind::Palette, 8, 0}, {CXIMAGE_FORMAT_TIF, "tif", Kind::Grey, 8, 0},
    {CXIMAGE_FORMAT_TIF, "tif", Kind::Colour, 24, 0}, {CXIMAGE_FORMAT_JPG, "jpg", Kind::Palette, 24, 24},
    {CXIMAGE_FORMAT_JPG, "jpg", Kind::Grey, 8, 6},    {CXIMAGE_FORMAT_JPG, "jpg", Kind::Colour, 24, 24},
};

// The kind is part of the name because three cases share each extension; without it the grey
// bitmap would overwrite the palette one.
std::string CaseFile(const Case& c) { return SandboxPath(std::string("case-") + Name(c.kind) + "." + c.extension); }

TEST(CxImageFiles, RoundTripEachFormatAndDepth)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.extension) + " " + Name(c.kind));
        const CxImage written = Pattern(c.kind);
        const std::string path = CaseFile(c);
        ASSERT_TRUE(written.Save(path.c_str(), c.format));
        // Once by the caller's format code, once recognised from the file.
        for (const DWORD type : {c.format, DWORD{CXIMAGE_FORMAT_UNKNOWN}}) {
            CxImage read;
            ASSERT_TRUE(read.Load(path.c_str(), type));
            ASSERT_EQ(read.GetWidth(), kWidth);
            ASSERT_EQ(read.GetHeight(), kHeight);
            ASSERT_EQ(read.GetBpp(), c.loadedBpp);
            int worst = 0;
            for (long y = 0; y < static_cast<long>(kHeight); ++y)
                for (long x = 0; x < static_cast<long>(kWidth); ++x) {
                    // Indices are the stricter test, since two palette entries could hold the same
                    // colour. The other cases compare through GetPixelColor, which also allows an
                    // 8-bit original to be set against a 24-bit result.
                    if (c.tolerance == 0 && c.loadedBpp == 8) {
                        ASSERT_EQ(read.GetPixelIndex(x, y), written.GetPixelIndex(x, y)) << x << "," << y;
                        continue;
                    }
                    const RGBQUAD a = written.GetPixelColor(x, y);
                    const RGBQUAD b = read.GetPixelColor(x, y);
                    // The BYTE components are promoted to int before the subtraction, so 10 - 20
                    // gives -10 and not 246. The largest error of the whole picture is kept and
                    // judged once per load.
                    worst = std::max({worst, std::abs(a.rgbRed - b.rgbRed), std::abs(a.rgbGreen - b.rgbGreen),
                                      std::abs(a.rgbBlue - b.rgbBlue)});
                }
            EXPECT_LE(worst, c.tolerance);
            // Equal indices do not prove equal colours, so the colour table is compared as well,
            // including the entries that no pixel uses.
            if (c.tolerance == 0 && c.loadedBpp == 8) {
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(read.GetPaletteColor(static_cast<BYTE>(i)), written.GetPaletteColor(static_cast<BYTE>(i)))
                        << "entry " << i;
            }
        }
    }
}

TEST(CxImageFiles, JpegQualityTradesSizeForFidelity)
{
    CxImage image = Pattern(Kind::Colour);
    // The quality belongs to the image and is read by the next Encode, so it has to be set before
    // each call.
    image.SetJpegQuality(10);
    CxMemFile low;
    ASSERT_TRUE(image.Encode(&low, CXIMAGE_FORMAT_JPG));
    image.SetJpegQuality(100);
    CxMemFile high;
    ASSERT_TRUE(image.Encode(&high, CXIMAGE_FORMAT_JPG));
    EXPECT_LT(low.Data().size(), high.Data().size());
    // A quality below the usable range is raised to 1 rather than refused or stored as given.
    image.SetJpegQuality(0);
    EXPECT_EQ(image.GetJpegQuality(), 1);
}

// The tools exit with success and, since tiffinfo does so on a damaged file too, report nothing wrong.
testing::AssertionResult ToolAccepts(const std::string& tool, const std::string& arguments, const std::string& path)
{
    if (testing::AssertionResult have = tevok::test::NeedTool(tool); !have)
        return have;
    // Redirecting stdout to the file and then stderr onto stdout gathers both in one text, which
    // is needed because a warning can come with exit status 0. The single quotes keep blanks in
    // the path from splitting it, so the path must not contain a single quote.
    const std::string command = tool + " " + arguments + " '" + path + "' >'" + path + ".out' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = tevok::test::ReadFileText(path + ".out");
    if (status != 0 || output.find("Error") != std::string::npos || output.find("Warning") != std::string::npos)
        return testing::AssertionFailure() << tool << " refused " << path << ":\n" << output;
    return testing::AssertionSuccess();
}

TEST(CxImageFiles, OutsideToolsAcceptWhatWeWrite)
{
    for (const Case& c : kCases) {
        if (c.format == CXIMAGE_FORMAT_BMP)
            continue;
        SCOPED_TRACE(std::string(c.extension) + " " + Name(c.kind));
        // The extra suffix keeps these files apart from those of the round trip, which are named
        // from the same cases.
        const std::string path = CaseFile(c) + ".tool";
        ASSERT_TRUE(Pattern(c.kind).Save(path.c_str(), c.format));
        if (c.format == CXIMAGE_FORMAT_TIF)
            EXPECT_TRUE(ToolAccepts("tiffinfo", "-D", path));
        else if (c.format == CXIMAGE_FORMAT_PNG)
            EXPECT_TRUE(ToolAccepts("pngcheck", "-q", path));
        else
            EXPECT_TRUE(ToolAccepts("djpeg", "-outfile /dev/null", path));
    }
    const std::string y16 = SandboxPath("frame16.tif");
    // SaveY16Tiff takes raw samples rather than a CxImage, so the case table cannot reach it. It
    // needs kWidth * kHeight = 91 of them here.
    const std::vector<WORD> frame(kWidth * kHeight, 0x1234);
    ASSERT_TRUE(CxImage::SaveY16Tiff(y16.c_str(), kWidth, kHeight, frame.data()));
    EXPECT_TRUE(ToolAccepts("tiffinfo", "-D", y16));
}

// Foreign readers see our top row on top: the files store it first (BMP last, as bottom-up rows).

TEST(CxImageFiles, ForeignReadersSeeTheTopRowOnTop)
{
    const CxImage grey = Pattern(Kind::Grey);
    std::vector<BYTE> top;
    for (long x = 0; x < static_cast<long>(kWidth); ++x)
        top.push_back(grey.GetPixelIndex(x, kHeight - 1));

    const std::string bmp = SandboxPath("top.bmp");
    ASSERT_TRUE(grey.Save(bmp.c_str(), CXIMAGE_FORMAT_BMP));
    const std::string bytes = tevok::test::ReadFileText(bmp);
    // Bitmap rows are padded to a multiple of four bytes, so 13 becomes 16. With 14 + 40 bytes of
    // headers and 256 palette entries of 4 bytes, the rows start at 1078 and the file ends at 1078
    // + 16 * 7 = 1190.
    const DWORD stride = (kWidth + 3) / 4 * 4;
    const size_t offBits = 14 + 40 + 256 * 4;
    ASSERT_EQ(bytes.size(), offBits + stride * kHeight);
    // Builds the value from its low three bytes, lowest first: A6 04 00 gives 0x4A6 = 1190. The
    // cast to BYTE comes first because a plain char may be signed, and 0xA6 would then spread ones
    // into the upper bits.
    const auto le32 = [&](size_t at) {
        return static_cast<size_t>(static_cast<BYTE>(bytes[at])) |
            static_cast<size_t>(static_cast<BYTE>(bytes[at + 1])) << 8 |
            static_cast<size_t>(static_cast<BYTE>(bytes[at + 2])) << 16;
    };
    EXPECT_EQ(le32(2), bytes.size()) << "file size in the file header";
    EXPECT_EQ(le32(10), offBits) << "offset of the rows";
    // The top row is the last one stored, at 1078 + 16 * 6 = 1174. Only its 13 pixels are
    // compared, not the three padding bytes.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + offBits + stride * (kHeight - 1),
                                bytes.begin() + offBits + stride * (kHeight - 1) + kWidth),
              top)
        << "bmp";

    const std::string tif = SandboxPath("top.tif");
    ASSERT_TRUE(grey.Save(tif.c_str(), CXIMAGE_FORMAT_TIF));
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // TIFFReadScanline writes a full scanline into the buffer, so libtiff is asked for the size
    // instead of assuming kWidth.
    std::vector<BYTE> row(static_cast<size_t>(TIFFScanlineSize(t)));
    ASSERT_EQ(TIFFReadScanline(t, row.data(), 0, 0), 1);
    TIFFClose(t);
    EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + kWidth), top) << "tiff";

    const std::string png = SandboxPath("top.png");
    ASSERT_TRUE(grey.Save(png.c_str(), CXIMAGE_FORMAT_PNG));
    // libpng's simplified reader wants the structure zeroed and the version set before the first
    // call. The output format is chosen between begin and finish, and PNG_IMAGE_SIZE depends on
    // both that format and the size read from the header, so this order matters. A row stride of 0
    // packs the rows from the top.
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&p, png.c_str()));
    p.format = PNG_FORMAT_GRAY;
    std::vector<BYTE> pixels(PNG_IMAGE_SIZE(p));
    ASSERT_TRUE(png_image_finish_read(&p, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(std::vector<BYTE>(pixels.begin(), pixels.begin() + kWidth), top) << "png";

    // djpeg's grey output is a PGM: header, then the rows from the top.
    const std::string jpg = SandboxPath("top.jpg");
    ASSERT_TRUE(grey.Save(jpg.c_str(), CXIMAGE_FORMAT_JPG));
    ASSERT_TRUE(tevok::test::NeedTool("djpeg"));
    ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + jpg + ".pgm' '" + jpg + "'").c_str()), 0);
    const std::string pgm = tevok::test::ReadFileText(jpg + ".pgm");
    const std::string header = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    // The pixels are addressed from the end of the header, so its exact text is checked first. The
    // allowance of 6 used below is less than the 10 between neighbouring columns and the 15
    // between rows, so a shifted or flipped picture still fails.
    ASSERT_EQ(pgm.substr(0, header.size()), header);
    for (DWORD x = 0; x < kWidth; ++x)
        EXPECT_NEAR(static_cast<BYTE>(pgm[header.size() + x]), top[x], 6) << "jpeg column " << x;
}

// A stream that takes `room` bytes and then refuses, as a full disk does.
class FullFile : public CxMemFile {
public:
    explicit FullFile(size_t room) : m_room(room) { }
    // Accepts whole items only. With room for 10 bytes, a write of five 4-byte items stores two,
    // and a further 4-byte item stores none because 2 bytes are left. An item size of 0 gives 0
    // items instead of a division by zero. The count grows with the bytes passed in and ignores
    // seeks, so rewriting an earlier part uses up room too.
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        const size_t items = std::min(count, size ? (m_room - std::min(m_room, m_taken)) / size : 0);
        m_taken += items * size;
        return CxMemFile::Write(buffer, size, items);
    }

private:
    size_t m_room;
    size_t m_taken = 0;
};

TEST(CxImageFiles, AShortWriteIsAFailure)
{
    for (const DWORD format : {CXIMAGE_FORMAT_BMP, CXIMAGE_FORMAT_PNG, CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_TIF})
        for (const Kind kind : {Kind::Palette, Kind::Colour}) {
            const CxImage image = Pattern(kind);
            CxMemFile whole;
            ASSERT_TRUE(image.Encode(&whole, format));
            // The full encoding supplies the sizes: nothing fits, the start fits, half fits, and
            // all but the last byte fits. The last is the hardest to notice, as it may fail only
            // when the encoder finishes.
            for (const size_t room : {size_t{0}, size_t{10}, whole.Data().size() / 2, whole.Data().size() - 1}) {
                SCOPED_TRACE("format " + std::to_string(format) + " " + Name(kind) + ", room " + std::to_string(room));
                FullFile full(room);
                EXPECT_FALSE(image.Encode(&full, format));
            }
        }
}

TEST(CxImageFiles, SaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    // Noise, so that no format compresses it below the file size limit.
    constexpr rlim_t kLimit = 4096;
    CxImage big;
    ASSERT_TRUE(big.Create(100, 100, 24));
    // The generator's unsigned arithmetic wraps by definition, so the noise is the same in every
    // run. The byte is taken from bit 16 upwards because the low bits of such a generator repeat
    // after short periods.
    unsigned noise = 12345;
    for (DWORD row = 0; row < big.GetHeight(); ++row)
        for (DWORD i = 0; i < big.GetEffWidth(); ++i)
            big.GetBits(row)[i] = static_cast<BYTE>((noise = noise * 1103515245u + 12345u) >> 16);
    for (const DWORD format : {CXIMAGE_FORMAT_BMP, CXIMAGE_FORMAT_PNG, CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_TIF}) {
        SCOPED_TRACE("format " + std::to_string(format));
        CxMemFile encoded;
        ASSERT_TRUE(big.Encode(&encoded, format));
        // Checks the premise: an encoding that fitted into 4096 bytes would let Save succeed and
        // prove nothing.
        ASSERT_GT(encoded.Data().size(), kLimit);
        const std::string path = SandboxPath("full-" + std::to_string(format));
        tevok::test::WriteFileText(path, "old");
        // The file size limit holds for the whole process, and a lowered hard limit cannot
        // normally be raised again, so only a child process takes it on.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ ends the process when a write passes the limit. Once it is
            // ignored, the write fails with an error that Save can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{kLimit, kLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            // The exit code is 0 when Save fails, which is the wanted outcome. _exit skips the
            // exit handlers and stdio buffers inherited from the test process, which would
            // otherwise run or be flushed twice.
            _exit(big.Save(path.c_str(), format) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "Save reported success";
        EXPECT_EQ(tevok::test::ReadFileText(path), "old");
    }
}

// A new file only: what holds the name (a file, a link, a dangling link) is neither replaced nor followed.
TEST(CxImageFiles, CreatingANewFileNeverTouchesWhatHoldsTheName)
{
    const CxImage image = Pattern(Kind::Palette);
    const WORD frame[6] = {1, 2, 3, 4, 5, 6};
    const struct {
        const char* name;
        std::function<bool(const std::string&)> write;
    } writers[] = {
        {"Save",
         [&](const std::string& path) {
             return image.Save(path.c_str(), CXIMAGE_FORMAT_PNG, CxImage::SaveMode::CreateNew);
         }},
        {"SaveY16Tiff",
         [&](const std::string& path) {
             return CxImage::SaveY16Tiff(path.c_str(), 3, 2, frame, CxImage::SaveMode::CreateNew);
         }},
    };
    const std::string target = SandboxPath("create-target");
    enum class Holder { None, File, Link, DanglingLink };
    const struct {
        const char* name;
        Holder holder;
    } cases[] = {
        {"a free name", Holder::None},
        {"a file", Holder::File},
        {"a link to a file", Holder::Link},
        {"a dangling link", Holder::DanglingLink},
    };
    int n = 0;
    for (const auto& writer : writers)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
            // The counter gives each of the eight combinations a name of its own, which the
            // sandbox must not hold yet. The target is shared, so it is removed each time;
            // otherwise the file left by the link case would keep the next link from dangling.
            const std::string path = SandboxPath("create-" + std::to_string(n++));
            ::unlink(target.c_str());
            if (c.holder == Holder::File)
                tevok::test::WriteFileText(path, "old");
            if (c.holder == Holder::Link) {
                tevok::test::WriteFileText(target, "old");
                ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            }
            if (c.holder == Holder::DanglingLink) {
                ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            }
            // Cleared so that EEXIST below can only come from this write. Callers may rely on
            // errno after a false result, so cleanup on the failure path must not overwrite it.
            errno = 0;
            const bool written = writer.write(path);
            if (c.holder == Holder::None) {
                EXPECT_TRUE(written);
                CxImage back;
                EXPECT_TRUE(back.Load(path.c_str()));
                continue;
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(errno, EEXIST);
            if (c.holder == Holder::File) {
                EXPECT_EQ(tevok::test::ReadFileText(path), "old");
            }
            if (c.holder == Holder::Link) {
                EXPECT_EQ(tevok::test::ReadFileText(target), "old");
            }
            if (c.holder == Holder::DanglingLink) {
                EXPECT_FALSE(tevok::test::FileExists(target)) << "the link was followed";
            }
        }
}

TEST(CxImageFiles, ANewFileThatCouldNotBeWrittenIsGone)
{
    // 64 * 64 samples of two bytes make 8192 bytes, well past the limit of 1024 set in the child,
    // so the file is created but cannot be completed.
    std::vector<WORD> frame(64 * 64, 0x1234);
    const std::string path = SandboxPath("create-full.tif");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(CxImage::SaveY16Tiff(path.c_str(), 64, 64, frame.data(), CxImage::SaveMode::CreateNew) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "SaveY16Tiff reported success";
    // The name was free beforehand, so a partial file left here would make the next CreateNew
    // attempt fail with EEXIST.
    EXPECT_FALSE(tevok::test::FileExists(path));
}

TEST(CxImageFiles, DamagedOrForeignFilesLeaveNoImage)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.extension) + " " + Name(c.kind));
        CxMemFile whole;
        ASSERT_TRUE(Pattern(c.kind).Encode(&whole, c.format));
        CxMemFile cut(whole.Data().substr(0, whole.Data().size() / 2));
        // Starts from a valid picture, so the check below shows that a failed Decode also drops
        // what the image held before.
        CxImage image = Pattern(Kind::Grey);
        EXPECT_FALSE(image.Decode(&cut, c.format));
        EXPECT_FALSE(image.IsValid());
    }
    CxMemFile text(std::string("not an image at all"));
    CxImage image;
    EXPECT_FALSE(image.Decode(&text));
    EXPECT_FALSE(image.Load(SandboxPath("missing.png").c_str()));
}

} // namespace
