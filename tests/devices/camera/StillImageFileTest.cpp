/*
 * Writes small computed frames as still image files and checks the results with outside tools, by
 * reading the pixels back and, for bitmaps, byte by byte. Every pixel follows from its column and
 * line, so the checkers work out the expected value from the formulas that filled the frame and
 * need no reference images. One table of allowed pairs of file type and frame code drives the
 * tests for good writes, unwritable paths and a failing codec check. That check is state shared
 * between the tests, so the test that replaces it has to put it back.
 */
#include "StillImageFile.h"

#include "OutsideTools.h"
#include "TestSandbox.h"
#include "imaging/CxImage.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRgb = 1;
constexpr int kRaw = 5;
constexpr int kY8 = 6;
constexpr int kY16 = 7;

// Ten pixels a line: Y8 and RGB lines then need padding in a bitmap, 16-bit lines do not.
constexpr LONG kWidth = 10;
// The size also bounds the pixel formulas below: Grey ends at 40 + 90 + 75 = 205, red at 60 + 100
// = 160 and Sample at 0x5910. A much larger frame would wrap in the casts, and the jumps would
// spoil the smoothness JPEG needs.
constexpr LONG kHeight = 6;

std::string SandboxPath(const std::string& name) { return tevok::test::SandboxDir() + "/" + name; }

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Any code other than RGB and Y8 counts as two bytes, unknown codes included.
int BytesPerPixel(int frameCode) { return frameCode == kRgb ? 3 : frameCode == kY8 ? 1 : 2; }

// A frame as the capture manager keeps it: lines without padding, and the header it fills.
struct Frame {
    // Zeroed, so the fields MakeFrame does not set, such as the image size and the colours used,
    // are 0.
    BITMAPINFOHEADER header{};
    std::vector<BYTE> data;

    // Smooth, so that JPEG keeps it within a few levels, and different on every line and column.
    BYTE Grey(LONG x, LONG line) const { return static_cast<BYTE>(40 + 10 * x + 15 * line); }
    // The three components run differently: blue rises with the column, green falls and red
    // depends on the line alone. The first pixel is blue 40, green 215, red 60, so exchanged
    // channels show up.
    RGBQUAD Colour(LONG x, LONG line) const
    {
        const BYTE v = Grey(x, line);
        return RGBQUAD{v, static_cast<BYTE>(255 - v), static_cast<BYTE>(60 + 20 * line), 0};
    }
    WORD Sample(LONG x, LONG line) const { return static_cast<WORD>(0x1000 * line + 0x0101 * x + 7); }
};

Frame MakeFrame(int frameCode)
{
    Frame f;
    const int bytes = BytesPerPixel(frameCode);
    f.header.biSize = sizeof(BITMAPINFOHEADER);
    f.header.biWidth = kWidth;
    f.header.biHeight = kHeight;
    f.header.biPlanes = 1;
    f.header.biBitCount = static_cast<WORD>(8 * bytes);
    f.header.biCompression = BI_RGB;
    f.header.biXPelsPerMeter = 1;
    f.header.biYPelsPerMeter = 1;
    // Lines follow each other without padding: 60 bytes for Y8, 120 for 16-bit and 180 for RGB
    // frames. The writer has to add what a bitmap needs.
    f.data.resize(static_cast<size_t>(kWidth) * kHeight * bytes);
    for (LONG line = 0; line < kHeight; ++line)
        for (LONG x = 0; x < kWidth; ++x) {
            BYTE* p = f.data.data() + (static_cast<size_t>(line) * kWidth + x) * bytes;
            if (frameCode == kRgb) {
                const RGBQUAD c = f.Colour(x, line);
                // Blue comes first, the byte order of uncompressed 24-bit bitmaps; TIFF wants red
                // first, so the writer has to exchange them there.
                p[0] = c.rgbBlue;
                p[1] = c.rgbGreen;
                p[2] = c.rgbRed;
            } else if (frameCode == kY8) {
                p[0] = f.Grey(x, line);
            } else {
                const WORD w = f.Sample(x, line);
                std::memcpy(p, &w, sizeof w);
            }
        }
    return f;
}

bool Write(const std::string& path, int fileType, int frameCode, const Frame& f)
{
    return WriteStillImage(path, fileType, frameCode, f.header, f.data.data(), static_cast<DWORD>(f.data.size()));
}

struct ToolRun {
    // Stays -1 until the tool has been run, so an unused result does not look like success.
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::string& tool, const std::string& arguments, const std::string& path)
{
    const std::string out = path + "." + tool + ".out";
    // Error output goes into the same file as normal output, because the caller searches the text
    // for warnings as well as for the tool's description. The file lies beside the image and
    // carries the tool's name, so two tools run on one image do not overwrite each other's output.
    const std::string command = tool + " " + arguments + " '" + path + "' >'" + out + "' 2>&1";
    ToolRun run;
    run.status = std::system(command.c_str());
    run.output = tevok::test::ReadFileText(out);
    return run;
}

// The format check of each kind of file: `file` names it, and the format's own tool reads it
// without complaint (tiffinfo exits with success on a damaged file too, so its words count).
void ExpectToolsAccept(const std::string& path, int fileType)
{
    const char* words = fileType == STILL_FILE_BMP ? "PC bitmap"
        : fileType == STILL_FILE_TIFF              ? "TIFF image data"
        : fileType == STILL_FILE_JPEG              ? "JPEG image data"
                                                   : "JPEG 2000";
    // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
    ASSERT_TRUE(tevok::test::NeedTool("file"));
    const ToolRun named = RunTool("file", "-b", path);
    EXPECT_NE(named.output.find(words), std::string::npos) << "file says: " << named.output;
    const char* tool = fileType == STILL_FILE_TIFF ? "tiffinfo"
        : fileType == STILL_FILE_JPEG              ? "djpeg"
        : fileType == STILL_FILE_JPEG2000          ? "opj_dump"
                                                   : nullptr;
    // Bitmaps have no second tool here; their layout is checked byte by byte in a test of its own.
    if (!tool)
        return;
    ASSERT_TRUE(tevok::test::NeedTool(tool));
    // The decoded JPEG is thrown away, so the captured output holds the messages only.
    const std::string arguments = fileType == STILL_FILE_TIFF ? "-D"
        : fileType == STILL_FILE_JPEG                         ? "-outfile /dev/null"
                                                              : "-i";
    const ToolRun run = RunTool(tool, arguments, path);
    EXPECT_EQ(run.status, 0) << tool << ": " << run.output;
    // Without their first letter the words match both "Error" and "error", "Warning" and
    // "warning".
    EXPECT_EQ(run.output.find("rror"), std::string::npos) << tool << ": " << run.output;
    EXPECT_EQ(run.output.find("arning"), std::string::npos) << tool << ": " << run.output;
}

// Frame line `line` is the bitmap's row `line` from the bottom; a TIFF lists the rows from the top.
void ExpectTiffHoldsFrame(const std::string& path, int frameCode, const Frame& f)
{
    // The handler belongs to the whole library, so libtiff's warnings stay off for later reads in
    // this process too.
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted form supplies the standard's value when a tag is absent; the plain form would
    // leave the variable at 0.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(height, static_cast<std::uint32_t>(kHeight));
    // Y16 and RAW frames are both expected as one 16-bit grey sample per pixel.
    EXPECT_EQ(bits, frameCode == kRgb || frameCode == kY8 ? 8 : 16);
    EXPECT_EQ(samples, frameCode == kRgb ? 3 : 1);
    EXPECT_EQ(photometric, frameCode == kRgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    std::vector<BYTE> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (LONG y = 0; y < kHeight; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
        const LONG line = kHeight - 1 - y;
        for (LONG x = 0; x < kWidth; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x) + ", line " + std::to_string(line));
            if (frameCode == kRgb) {
                const RGBQUAD c = f.Colour(x, line);
                ASSERT_EQ(row[3 * x], c.rgbRed);
                ASSERT_EQ(row[3 * x + 1], c.rgbGreen);
                ASSERT_EQ(row[3 * x + 2], c.rgbBlue);
            } else if (frameCode == kY8) {
                ASSERT_EQ(row[x], f.Grey(x, line));
            } else {
                WORD w = 0;
                // Copied because the row is a byte buffer. libtiff hands out 16-bit samples in the
                // machine's own byte order, so they compare directly with Sample.
                std::memcpy(&w, row.data() + 2 * x, sizeof w);
                ASSERT_EQ(w, f.Sample(x, line));
            }
        }
    }
    TIFFClose(tif);
}

// Read back through the image codecs; `tolerance` per colour component, 0 for the lossless formats.
void ExpectImageHoldsFrame(const std::string& path, int frameCode, const Frame& f, int tolerance)
{
    CxImage image;
    ASSERT_TRUE(image.Load(path.c_str()));
    ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(kWidth));
    ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(kHeight));
    // An 8-bit frame stays one grey channel in every format.
    ASSERT_EQ(image.GetBpp(), frameCode == kY8 ? 8 : 24);
    // Gathers the largest deviation over all pixels, so a lossy file gives one figure to judge
    // against the tolerance and not a failure for each pixel.
    int worst = 0;
    for (LONG line = 0; line < kHeight; ++line)
        for (LONG x = 0; x < kWidth; ++x) {
            const RGBQUAD want =
                frameCode == kY8 ? RGBQUAD{f.Grey(x, line), f.Grey(x, line), f.Grey(x, line), 0} : f.Colour(x, line);
            // CxImage counts its rows from the bottom, as the frame does, so the line is passed on
            // without being turned round as for TIFF.
            const RGBQUAD got = image.GetPixelColor(x, line);
            worst = std::max({worst, std::abs(want.rgbRed - got.rgbRed), std::abs(want.rgbGreen - got.rgbGreen),
                              std::abs(want.rgbBlue - got.rgbBlue)});
        }
    EXPECT_LE(worst, tolerance);
}

struct Accepted {
    int fileType;
    int frameCode;
    const char* name;
    int tolerance; // -1: not read back through the image codecs (16-bit TIFF)
};

// Only TIFF takes the 16-bit codes. JPEG is the only lossy kind, with more room for colour than
// for grey; the JPEG 2000 rows demand exact pixels, under both of its extensions.
const Accepted kAccepted[] = {
    {STILL_FILE_BMP, kRgb, "rgb.bmp", 0},      {STILL_FILE_BMP, kY8, "y8.bmp", 0},
    {STILL_FILE_TIFF, kRgb, "rgb.tif", 0},     {STILL_FILE_TIFF, kY8, "y8.tif", 0},
    {STILL_FILE_TIFF, kY16, "y16.tif", -1},    {STILL_FILE_TIFF, kRaw, "raw.tif", -1},
    {STILL_FILE_JPEG, kRgb, "rgb.jpg", 24},    {STILL_FILE_JPEG, kY8, "y8.jpg", 6},
    {STILL_FILE_JPEG2000, kRgb, "rgb.jp2", 0}, {STILL_FILE_JPEG2000, kY8, "y8.jp2", 0},
    {STILL_FILE_JPEG2000, kRgb, "rgb.j2k", 0},
};

TEST(StillImageFile, WritesEachAllowedKindReadableByItsToolsAndBackToThePixels)
{
    // Checked first, so that missing codecs are reported as such and not as a series of failed
    // writes.
    ASSERT_TRUE(StillCodecsReady());
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(c.name);
        const Frame f = MakeFrame(c.frameCode);
        const std::string path = SandboxPath(std::string("still-") + c.name);
        ASSERT_TRUE(Write(path, c.fileType, c.frameCode, f));
        ExpectToolsAccept(path, c.fileType);
        if (c.fileType == STILL_FILE_TIFF)
            ExpectTiffHoldsFrame(path, c.frameCode, f);
        if (c.tolerance >= 0)
            ExpectImageHoldsFrame(path, c.frameCode, f, c.tolerance);
    }
}

TEST(StillImageFile, BitmapsCarryTheGreyPaletteForY8Only)
{
    for (const int frameCode : {kY8, kRgb}) {
        SCOPED_TRACE(frameCode);
        const Frame f = MakeFrame(frameCode);
        const std::string path = SandboxPath("layout-" + std::to_string(frameCode) + ".bmp");
        ASSERT_TRUE(Write(path, STILL_FILE_BMP, frameCode, f));
        const std::string bytes = tevok::test::ReadFileText(path);
        const auto le32 = [&](size_t at) {
            std::uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, sizeof v);
            return v;
        };
        const bool palette = frameCode == kY8;
        // 40 bytes of header, and for Y8 a palette of 256 entries of 4 bytes, 1024 in all.
        const std::uint32_t info = 40 + (palette ? 1024 : 0);
        // Rounds a row up to a multiple of 4: Y8 has 10 bytes and takes 12, RGB has 30 and takes
        // 32. The whole files are then 14 + 1064 + 6 * 12 = 1150 and 14 + 40 + 6 * 32 = 246 bytes.
        const std::uint32_t stride = (kWidth * BytesPerPixel(frameCode) + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 14 + info + stride * kHeight);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(2), bytes.size()) << "file size";
        EXPECT_EQ(le32(6), 0u) << "reserved words";
        EXPECT_EQ(le32(10), 14 + info) << "offset of the rows";
        // The count lies 32 bytes into the information header, which follows the 14 bytes of the
        // file header.
        EXPECT_EQ(le32(14 + 32), palette ? 256u : 0u) << "colours used";
        for (std::uint32_t i = 0; palette && i < 256; ++i)
            ASSERT_EQ(le32(54 + 4 * i), i | i << 8 | i << 16) << "palette entry " << i;
        // The frame's first line is the bottom row, stored first.
        EXPECT_EQ(std::memcmp(bytes.data() + 14 + info, f.data.data(), kWidth * BytesPerPixel(frameCode)), 0);
    }
}

TEST(StillImageFile, EncodedStillsGetALowerCaseExtension)
{
    struct Case {
        const char* given;
        const char* written;
        int fileType;
    };
    const Case cases[] = {
        {"Upper.JPG", "Upper.jpg", STILL_FILE_JPEG},
        {"Mixed.Jp2", "Mixed.jp2", STILL_FILE_JPEG2000},
        {"Dotted.Folder/Upper.J2K", "Dotted.Folder/Upper.j2k", STILL_FILE_JPEG2000},
        // Only the encoded formats change the name.
        {"Upper.BMP", "Upper.BMP", STILL_FILE_BMP},
    };
    // The folder's name has capitals and a dot of its own: only the file's extension may change,
    // or the file would go to a folder that does not exist.
    std::filesystem::create_directories(SandboxPath("Dotted.Folder"));
    const Frame f = MakeFrame(kRgb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(Write(SandboxPath(c.given), c.fileType, kRgb, f));
        EXPECT_TRUE(Exists(SandboxPath(c.written)));
        // Skipped where the name stays as given, since the file must then exist under it. For the
        // others the check relies on a file system that tells capitals from small letters.
        if (std::string(c.given) != c.written) {
            EXPECT_FALSE(Exists(SandboxPath(c.given)));
        }
    }
}

TEST(StillImageFile, RefusesWhatItCannotWriteAndLeavesNoFile)
{
    struct Refused {
        const char* why;
        int fileType;
        int frameCode;
        const char* name;
    };
    const Refused cases[] = {
        {"no file type", STILL_FILE_NONE, kRgb, "none.bmp"},
        {"AVI still", STILL_FILE_AVI, kRgb, "still.avi"},
        {"unknown file type", 6, kRgb, "still.bmp"},
        {"no frame code", STILL_FILE_TIFF, 0, "none.tif"},
        {"unknown frame code", STILL_FILE_TIFF, 3, "code3.tif"},
        {"16-bit BMP", STILL_FILE_BMP, kY16, "y16.bmp"},
        {"RAW BMP", STILL_FILE_BMP, kRaw, "raw.bmp"},
        {"16-bit JPEG", STILL_FILE_JPEG, kY16, "y16.jpg"},
        {"RAW JPEG", STILL_FILE_JPEG, kRaw, "raw.jpg"},
        {"16-bit JPEG 2000", STILL_FILE_JPEG2000, kY16, "y16.jp2"},
        {"JPEG to a name of no encoded format", STILL_FILE_JPEG, kRgb, "still.png"},
        {"JPEG to a name without extension", STILL_FILE_JPEG, kRgb, "noextension"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.why);
        // Codes 0 and 3 have no frame layout, so they get a valid RGB frame; the code is then the
        // only thing wrong with the call.
        const Frame f = MakeFrame(c.frameCode == 0 || c.frameCode == 3 ? kRgb : c.frameCode);
        const std::string path = SandboxPath(std::string("refused-") + c.name);
        EXPECT_FALSE(Write(path, c.fileType, c.frameCode, f));
        EXPECT_FALSE(Exists(path));
    }
    const Frame f = MakeFrame(kY8);
    EXPECT_FALSE(Write("", STILL_FILE_BMP, kY8, f)) << "empty path";
    // A frame shorter than its header, or a header of another depth, is not read past its end.
    const std::string shortPath = SandboxPath("short.bmp");
    // One byte less than needed, 59 of 60, is already refused.
    EXPECT_FALSE(WriteStillImage(shortPath, STILL_FILE_BMP, kY8, f.header, f.data.data(),
                                 static_cast<DWORD>(f.data.size() - 1)));
    EXPECT_FALSE(WriteStillImage(shortPath, STILL_FILE_BMP, kY8, f.header, nullptr, 0));
    BITMAPINFOHEADER wide = f.header;
    // At 24 bits the header describes 10 * 6 * 3 = 180 bytes, while the Y8 data has 60.
    wide.biBitCount = 24;
    EXPECT_FALSE(
        WriteStillImage(shortPath, STILL_FILE_BMP, kY8, wide, f.data.data(), static_cast<DWORD>(f.data.size())));
    // One check serves all three attempts, because they share the path.
    EXPECT_FALSE(Exists(shortPath));
}

TEST(StillImageFile, AFileThatCannotBeWrittenIsAFailureInEveryFormat)
{
    // TIFF included: its write result is reported, not taken for success.
    const std::string folder = SandboxPath("no-such-folder");
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Write(folder + "/" + c.name, c.fileType, c.frameCode, MakeFrame(c.frameCode)));
    }
    // The writer must not create the missing folder either.
    EXPECT_FALSE(Exists(folder));
}

TEST(StillImageFile, ACodecCheckThatFailsRefusesTheCodecFormatsOnly)
{
    int checks = 0;
    // The check refers to the local counter, so it must be replaced before this test returns.
    SetStillCodecCheckForTest([&] {
        ++checks;
        return false;
    });
    // This call runs the check and records its failure; the writes below have to go by that
    // record.
    EXPECT_FALSE(StillCodecsReady());
    const Frame rgb = MakeFrame(kRgb);
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(c.name);
        // The prefix keeps these paths apart from the "still-" files of the same names, which
        // could make a refused write look as if it had left a file.
        const std::string path = SandboxPath(std::string("nocodec-") + c.name);
        const bool needsCodec = c.fileType == STILL_FILE_JPEG || c.fileType == STILL_FILE_JPEG2000;
        // EXPECT and not ASSERT: a mismatch must not end the test before the codec check is put
        // back below.
        EXPECT_EQ(Write(path, c.fileType, c.frameCode, MakeFrame(c.frameCode)), !needsCodec);
        EXPECT_EQ(Exists(path), !needsCodec);
    }
    // The outcome is recorded: the check ran once.
    EXPECT_EQ(checks, 1);
    // Null brings the usual check back and also drops the recorded failure, or the next line could
    // not become true.
    SetStillCodecCheckForTest(nullptr);
    EXPECT_TRUE(StillCodecsReady());
    EXPECT_TRUE(Write(SandboxPath("codecs-back.jpg"), STILL_FILE_JPEG, kRgb, rgb));
}

} // namespace
