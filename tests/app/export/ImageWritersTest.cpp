/*
 * Runs the still, stitched and multi-channel image writers on small experiments built for the
 * purpose and judges the files they leave. A test points RecordingServices at a document, calls a
 * writer, often on a worker thread joined before the result is read, then opens the output with
 * libtiff, CxImage or command-line tools. Expected composites and ratio images are composed here
 * from the stored frames and compared pixel by pixel. SaveBusyState is shared with the writers: a
 * stitched export started with 2 must end as a failed save with no file, so the tests set it back
 * to 0 before going on.
 */
#include "ImageWriters.h"

#include "ColorBarImage.h"
#include "ColorUtil.h"
#include "ImageOps.h"
#include "Settings.h"

#include "OutsideTools.h"
#include "RecordingServices.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"
#include "ui/CDC.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// The defaults double as the answer for a file that can't be opened: zero sizes and photometric
// -1. At most one of the two vectors gets filled, in scanline order, so the sample at x, y is
// element y * width + x.
struct TiffFacts {
    int width = 0, height = 0, bits = 0, samples = 0, photometric = -1;
    std::vector<std::uint16_t> grey16;
    std::vector<std::uint8_t> grey8;
};

// A failed open returns the default facts instead of failing the test, so callers assert the size
// before they index samples. An image with several samples per pixel yields its facts but no
// samples. For a palette image grey8 holds palette indexes, not grey levels.
TiffFacts ReadTiff(const std::string& path)
{
    TiffFacts f;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return f;
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // The defaulted getter fills in the TIFF default of 1 when the tag is absent, so a file
    // without the tag doesn't read as 0 bits or 0 samples.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    f = {static_cast<int>(w), static_cast<int>(h), bits, samples, photometric, {}, {}};
    if (bits == 8 && samples == 1) {
        // One 8-bit sample per pixel makes a scanline of w bytes, which is exactly this buffer.
        // The condition above keeps longer lines, such as the 3 * w bytes of interleaved RGB, from
        // being read into it.
        std::vector<std::uint8_t> row(w);
        for (std::uint32_t y = 0; y < h; ++y) {
            TIFFReadScanline(tif, row.data(), y);
            f.grey8.insert(f.grey8.end(), row.begin(), row.end());
        }
    }
    if (bits == 16 && samples == 1) {
        // libtiff delivers 16-bit samples in the host's byte order, so they compare directly with
        // the stored camera values whatever order the file uses. The buffer holds 2 * w bytes, one
        // scanline.
        std::vector<std::uint16_t> row(w);
        for (std::uint32_t y = 0; y < h; ++y) {
            TIFFReadScanline(tif, row.data(), y);
            f.grey16.insert(f.grey16.end(), row.begin(), row.end());
        }
    }
    TIFFClose(tif);
    return f;
}

class ImageWritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        viewertest::ExperimentSpec spec;
        spec.name = "writers";
        spec.rounds = 2;
        viewertest::BuildExperiment(doc, spec);
        // The mode answer and the acquired document belong together: both are set so that the
        // writers work on doc.
        services.answers["GetMode"] = kModeAcquired;
        services.acquired = &doc;
        // FL1 with a tone stretch, so that it has a palette.
        auto lists = doc.Lists();
        // tones counts from 0 while the export calls number channels from 1, so entry 1 is the
        // tone of channel 2, the channel that the still-format and frame-size tests ask for.
        lists->points[0].tones[1].Histogram = 1;
        lists->points[0].tones[1].HistogramLow = 10;
        lists->points[0].tones[1].HistogramHigh = 200;
    }

    // On a worker, as the save dialogs run the writers.
    int Export(const std::string& path, int format, int bits, int channel, bool tone, bool roi, bool overlay,
               bool colour)
    {
        int result = -1;
        // The fixed arguments mean round 1 of point 1. The lambda captures the parameters and
        // result by reference, so the join below is needed twice over: it keeps those locals alive
        // while the worker runs, and it makes the worker's assignment visible to the return.
        std::thread worker(
            [&] { result = writers.ExportImage(path, format, bits, 1, 1, 0, 1, channel, tone, roi, overlay, colour); });
        worker.join();
        return result;
    }

    CExperimentDoc doc;
    // Declared before writers, which is built from it: members are initialised in declaration
    // order and destroyed in reverse, so services exists for the whole life of writers.
    RecordingServices services;
    ImageWriters writers{services};
};

} // namespace

// The files are judged by programs that share no code with the writers, so an encoder and a
// decoder with the same mistake can't agree with each other. The tools are required up front
// because the later checks search their output.
TEST_F(ImageWritersTest, StillFormatsAsOutsideReadersSeeThem)
{
    ASSERT_TRUE(tevok::test::NeedTool("file"));
    ASSERT_TRUE(tevok::test::NeedTool("pngcheck"));
    ASSERT_TRUE(tevok::test::NeedTool("djpeg"));
    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    const std::string dir = tevok::test::SandboxDir() + "/";

    {
        SCOPED_TRACE("16-bit TIFF: the raw samples, whatever the tone, ROI and overlay flags");
        const std::string path = dir + "raw.tif";
        // All four flags are on, and the samples below must still equal the stored ones. A tone,
        // region or overlay applied to the 16-bit route would show up as a changed value.
        ASSERT_EQ(Export(path, CXIMAGE_FORMAT_TIF, 16, 2, true, true, true, true), kExportWritten);
        EXPECT_NE(tevok::test::RunTool("tiffinfo '" + path + "'").output.find("Bits/Sample: 16"), std::string::npos);
        const TiffFacts f = ReadTiff(path);
        ASSERT_EQ(f.width, viewertest::kWidth);
        ASSERT_EQ(f.height, viewertest::kHeight);
        ASSERT_EQ(f.grey16.size(), static_cast<std::size_t>(viewertest::kWidth * viewertest::kHeight));
        // Top, middle and bottom rows against left, inner and right columns catch flipped, shifted
        // or cut frames. The last probe, x 63 and y 47, is element 47 * 64 + 63 = 3071, the final
        // one of 3072. The shift by 4 puts the 12-bit level in the top bits, as the frames are
        // stored.
        for (int y : {0, 24, 47})
            for (int x : {0, 26, 63})
                EXPECT_EQ(f.grey16[static_cast<std::size_t>(y * viewertest::kWidth + x)],
                          viewertest::Sample(0, 2, 1, x, y) << 4)
                    << x << "," << y;
    }
    {
        SCOPED_TRACE("16 bits as PNG writes nothing");
        const std::string path = dir + "raw.png";
        // The refusal has to be reported as a failed save, not as nothing to export, since the
        // frame exists and the format is what can't take it. No partial file may stay behind.
        EXPECT_EQ(Export(path, CXIMAGE_FORMAT_PNG, 16, 2, false, false, false, false), kExportSaveFailed);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    struct Case {
        const char* name;
        int format;
        bool tone, colour;
        const char* file;
        const char* expect; // in the outside reader's output
    };
    // The second row keeps colour on but tone off and expects plain grey, so the tint depends on
    // the tone as well. P6 and P5 are the netpbm signatures for colour and grey, which is how the
    // two JPEG rows tell 24-bit output from single-channel output.
    const Case cases[] = {
        {"8-bit TIFF, tinted: palette", CXIMAGE_FORMAT_TIF, true, true, "tint.tif", "palette color"},
        {"8-bit TIFF, tone off: plain grey", CXIMAGE_FORMAT_TIF, false, true, "grey.tif", "min-is-black"},
        {"BMP, tinted: 8 bits with the palette", CXIMAGE_FORMAT_BMP, true, true, "tint.bmp", "x 8"},
        {"PNG, tinted", CXIMAGE_FORMAT_PNG, true, true, "tint.png", "OK"},
        {"JPEG, tinted: 24-bit colour", CXIMAGE_FORMAT_JPG, true, true, "tint.jpg", "P6\n64 48\n"},
        {"JPEG, grey", CXIMAGE_FORMAT_JPG, false, false, "grey.jpg", "P5\n64 48\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.file;
        // A fatal check: if the export failed, the outside tool would be describing a file that
        // isn't there, and its message would hide the real cause.
        ASSERT_EQ(Export(path, c.format, 8, 2, c.tone, false, false, c.colour), kExportWritten);
        std::string out;
        switch (c.format) {
        case CXIMAGE_FORMAT_TIF: out = tevok::test::RunTool("tiffinfo '" + path + "'").output; break;
        case CXIMAGE_FORMAT_BMP: out = tevok::test::RunTool("file '" + path + "'").output; break;
        case CXIMAGE_FORMAT_PNG: out = tevok::test::RunTool("pngcheck '" + path + "'").output; break;
        // Twelve bytes cover the netpbm header up to its maximum value: 3 for the signature line,
        // 6 for "64 48" and its line end, 3 for "255". The binary pixels that follow never reach
        // the string.
        default: out = tevok::test::RunTool("djpeg -pnm '" + path + "' | head -c 12").output; break;
        }
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    }
}

TEST_F(ImageWritersTest, UsesTheDeliveredFrameSizeNotTheRecords)
{
    // The set delivers every channel of an objective at its first image's size: an FL1 record that
    // claims a larger frame gets the delivered frame's size, and no read runs past the buffer.
    {
        // The block ends the life of what Lists() returned before Export starts a worker that uses
        // the same document.
        auto lists = doc.Lists();
        for (CRoundImage& image : lists->rounds[0].points[0].images)
            if (image.condition.filter == 2) {
                // Twice the real frame in each direction: 128 x 96 claims 12288 samples where the
                // delivered frame has 64 x 48 = 3072. A writer sized from this record would need
                // four times the data that exists.
                image.condition.width = 128;
                image.condition.height = 96;
            }
    }
    const std::string path = tevok::test::SandboxDir() + "/claimed.tif";
    ASSERT_EQ(Export(path, CXIMAGE_FORMAT_TIF, 8, 2, false, false, false, false), kExportWritten);
    const TiffFacts f = ReadTiff(path);
    EXPECT_EQ(f.width, viewertest::kWidth);
    EXPECT_EQ(f.height, viewertest::kHeight);
}

// Separates the two ways to end without a file: a selection that matches no image gives
// kExportNothing, while an image that exists but can't be stored gives kExportSaveFailed.
TEST_F(ImageWritersTest, NothingToWrite)
{
    const std::string dir = tevok::test::SandboxDir() + "/";
    struct Case {
        const char* name;
        int round, point, channel;
    };
    // Each row changes one number of the valid choice 1, 1, 2, so the refusal can be put down to
    // that number. The fixture has two rounds, which makes round 3 the first one past the end.
    const Case cases[] = {
        {"round past the end", 3, 1, 2},
        {"point past the end", 1, 2, 2},
        {"no such channel", 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "none.png";
        EXPECT_EQ(writers.ExportImage(path, CXIMAGE_FORMAT_PNG, 8, c.round, c.point, 0, 1, c.channel, false, false,
                                      false, false),
                  kExportNothing);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The folder "missing" is never created. The selection itself is valid, so the failure comes
    // from opening the file.
    EXPECT_EQ(Export(dir + "missing/x.png", CXIMAGE_FORMAT_PNG, 8, 2, false, false, false, false), kExportSaveFailed);
}

TEST(ImageWritersLarge, StitchesRowMajorFromTheTopLeft)
{
    ui::test::StartToolkit();
    CExperimentDoc doc;
    viewertest::ExperimentSpec spec;
    spec.name = "stitch";
    spec.points = 6;
    spec.rounds = 1;
    // Channel 1 alone keeps every tile a plain grey picture whose brightness identifies its point.
    spec.channels = {{1}};
    viewertest::BuildExperiment(doc, spec);
    RecordingServices services;
    services.answers["GetMode"] = kModeAcquired;
    services.acquired = &doc;
    ImageWriters writers{services};

    // These are point indexes counted from 0, unlike the point argument of the single-image
    // exports, which counts from 1.
    const int points[] = {0, 1, 2, 3, 4, 5};
    const std::string path = tevok::test::SandboxDir() + "/grid.tif";
    int result = -1;
    std::thread worker([&] {
        result = writers.ExportLargeImage(path, CXIMAGE_FORMAT_TIF, 8, 1, 6, points, 3, 2, true, 1, 1, false, false,
                                          false, false);
    });
    worker.join();
    ASSERT_EQ(result, kExportWritten);
    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    // Integer division drops the remainder: 64 / 3 is 21, so three tiles make 63 columns and not
    // 64, and two rows of 48 / 3 = 16 make 32 lines.
    EXPECT_NE(tevok::test::RunTool("tiffinfo '" + path + "'").output.find("Image Width: 63 Image Length: 32"),
              std::string::npos);
    // Tiles of 64 / 3 x 48 / 3 = 21 x 16; Ph of point p is brighter by p x 200 camera levels, so the
    // tile centres rise in the order of the list, left to right and then downwards.
    const TiffFacts f = ReadTiff(path);
    // This also proves the format, since ReadTiff fills grey8 just for one 8-bit sample per pixel.
    // It must be fatal because the loop below indexes the vector.
    ASSERT_EQ(f.grey8.size(), 63u * 32u);
    // Below the lowest possible level, so the first tile passes even if its centre is black.
    int previous = -1;
    for (int i = 0; i < 6; ++i) {
        // The centre of the tile keeps clear of its edges, where resampling could mix in a
        // neighbour. For i = 4: x = 1 * 21 + 10 = 31, y = 1 * 16 + 8 = 24, element 24 * 63 + 31 =
        // 1543.
        const int x = (i % 3) * 21 + 10;
        const int y = (i / 3) * 16 + 8;
        const int level = f.grey8[static_cast<std::size_t>(y * 63 + x)];
        EXPECT_GT(level, previous) << "tile " << i;
        previous = level;
    }

    // A cancel request that is already standing when the export starts. It must count as a failed
    // save and leave no file under the target name.
    services.SaveBusyState = 2;
    const std::string cancelled = tevok::test::SandboxDir() + "/cancelled.tif";
    EXPECT_EQ(writers.ExportLargeImage(cancelled, CXIMAGE_FORMAT_TIF, 8, 1, 6, points, 3, 2, true, 1, 1, false, false,
                                       false, false),
              kExportSaveFailed);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    // Cleared first, so that the point count of 0 in the next call is the one reason for its
    // result.
    services.SaveBusyState = 0;
    EXPECT_EQ(writers.ExportLargeImage(cancelled, CXIMAGE_FORMAT_TIF, 8, 1, 0, points, 3, 2, true, 1, 1, false, false,
                                       false, false),
              kExportNothing);
}

TEST_F(ImageWritersTest, EveryChannelSelectionCode)
{
    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    // Walks the whole range of selection codes; 24, the first number past it, is tried after the
    // loop. SCOPED_TRACE puts the code into any failure message.
    for (int code = 1; code <= 23; ++code) {
        SCOPED_TRACE(code);
        const std::string path = tevok::test::SandboxDir() + "/code" + std::to_string(code) + ".tif";
        int result = -1;
        std::thread worker([&] {
            result = writers.ExportMultiChannelImage(path, CXIMAGE_FORMAT_TIF, 1, 1, 0, 1, code, true, false, false);
        });
        worker.join();
        ASSERT_EQ(result, kExportWritten);
        const TiffFacts f = ReadTiff(path);
        // The ratio image alone (8 and 9) gets the colour bar: a gap of w / 100 and a bar of w / 10.
        const int bar = (code == 8 || code == 9) ? viewertest::kWidth / 100 + viewertest::kWidth / 10 : 0;
        // With 64 columns the integer divisions give 64 / 100 = 0 and 64 / 10 = 6, so codes 8 and
        // 9 are 70 wide and the other codes 64.
        EXPECT_EQ(f.width, viewertest::kWidth + bar);
        EXPECT_EQ(f.height, viewertest::kHeight);
        // One channel stays 8-bit grey or palette; combinations and the ratio image are colour.
        EXPECT_EQ(f.samples, code <= 3 ? 1 : 3);
    }

    const std::string path = tevok::test::SandboxDir() + "/none.tif";
    // Two separate reasons for an empty result: an unknown code with a valid round, then the valid
    // code 7 with round 5 of an experiment that has two. Both use one path, so a single check at
    // the end covers them.
    EXPECT_EQ(writers.ExportMultiChannelImage(path, CXIMAGE_FORMAT_TIF, 1, 1, 0, 1, 24, true, false, false),
              kExportNothing);
    EXPECT_EQ(writers.ExportMultiChannelImage(path, CXIMAGE_FORMAT_TIF, 5, 1, 0, 1, 7, true, false, false),
              kExportNothing);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ImageWritersTest, CompositeNeverWritesTheDocument)
{
    // Holds copies, not references, so a change made to the document during the export can't
    // change the reference values too.
    std::vector<TransformParam> before;
    {
        auto lists = doc.Lists();
        for (const TransformParam& t : lists->points[0].tones)
            before.push_back(t);
    }
    const std::string path = tevok::test::SandboxDir() + "/mix.png";
    // The block above has ended, so this test no longer holds the lists while the writer uses the
    // document. Code 7 is a combination, the kind of export that has to level several channels.
    ASSERT_EQ(writers.ExportMultiChannelImage(path, CXIMAGE_FORMAT_PNG, 1, 1, 0, 1, 7, true, false, false),
              kExportWritten);
    auto lists = doc.Lists();
    // The loop indexes both sequences by the old count, so a changed number of tones has to stop
    // the test here. Of the tone settings, the loop compares SaturationThreshold.
    ASSERT_EQ(lists->points[0].tones.GetSize(), static_cast<int>(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lists->points[0].tones[static_cast<int>(i)].SaturationThreshold, before[i].SaturationThreshold);
    }
}

namespace {

// The fixture's round 1 of point 1, objective 1, as 8-bit components and ratio images built here.
struct Components {
    CxImage ph, fl1, fl2;
    // The second channel in each name is the one passed first to CreateRatioImage; swapping the
    // two gives the opposite direction.
    CxImage ratioFl2Fl1, ratioFl1Fl2;
};

Components BuildComponents(CExperimentDoc& doc)
{
    Components c;
    CIcsImageFile reader(&doc);
    // EXPECT is used because this function returns a value, and the fatal ASSERT macros of
    // GoogleTest work only in functions returning void. A failed read is recorded here and the
    // caller continues.
    EXPECT_TRUE(reader.ReadBlock(1, 1, 0, 1, true));
    const DWORD w = viewertest::kWidth, h = viewertest::kHeight;
    c.ph.CreateFromY16TopToBottom(w, h, reader.GetBufferSlot(1, 1).data());
    c.fl1.CreateFromY16TopToBottom(w, h, reader.GetBufferSlot(1, 2).data());
    c.fl2.CreateFromY16TopToBottom(w, h, reader.GetBufferSlot(1, 3).data());
    // Each threshold belongs to a channel, not to a position in the call: t1 goes with slot 2 and
    // t2 with slot 3 in both ratio calls below.
    const WORD t1 = static_cast<WORD>(g_settings->RATIO_THRESHOLD1);
    const WORD t2 = static_cast<WORD>(g_settings->RATIO_THRESHOLD2);
    EXPECT_TRUE(CreateRatioImage(w, h, reader.GetBufferSlot(1, 2).data(), t1, reader.GetBufferSlot(1, 3).data(), t2,
                                 &c.ratioFl2Fl1));
    EXPECT_TRUE(CreateRatioImage(w, h, reader.GetBufferSlot(1, 3).data(), t2, reader.GetBufferSlot(1, 2).data(), t1,
                                 &c.ratioFl1Fl2));
    return c;
}

// Columns [x0, x0 + width) of `actual` against `expected` from its column 0; the first differing pixel.
std::string FirstDifference(const CxImage& actual, long x0, const CxImage& expected, long width)
{
    // Colours are compared instead of raw pixel data, so a palette image can be matched against a
    // 24-bit one, and the fourth byte of RGBQUAD doesn't count. The height comes from expected. An
    // empty result means equal, and rows count from the bottom, so "pixel 3,0" lies in the bottom
    // line.
    for (long y = 0; y < static_cast<long>(expected.GetHeight()); ++y)
        for (long x = 0; x < width; ++x)
            if (CxImage::RGBQUADtoRGB(actual.GetPixelColor(x0 + x, y)) !=
                CxImage::RGBQUADtoRGB(expected.GetPixelColor(x, y)))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

} // namespace

TEST_F(ImageWritersTest, Code17ComposesPhFl1AndTheRatioFl2OverFl1WithoutFl2)
{
    // Built from the stored frames before the export and without the writer, so the comparison has
    // an independent source. PNG is lossless, which is what allows an exact match after loading.
    const Components c = BuildComponents(doc);
    const std::string path = tevok::test::SandboxDir() + "/code17.png";
    int result = -1;
    std::thread worker([&] {
        result = writers.ExportMultiChannelImage(path, CXIMAGE_FORMAT_PNG, 1, 1, 0, 1, 17, false, false, false);
    });
    worker.join();
    ASSERT_EQ(result, kExportWritten);
    CxImage saved;
    ASSERT_TRUE(saved.Load(path.c_str(), CXIMAGE_FORMAT_PNG));
    const DWORD w = viewertest::kWidth, h = viewertest::kHeight;
    CxImage expected, withFl2, otherDirection;
    // The null pointer leaves FL2 out of the mix although FL2 still went into the ratio image. The
    // next two mixes each change one input: one adds FL2, the other turns the ratio round.
    ASSERT_TRUE(MixChannelsAutoLevel(w, h, &c.ph, &c.fl1, nullptr, &c.ratioFl2Fl1, &expected, doc.filterSettings));
    ASSERT_TRUE(MixChannelsAutoLevel(w, h, &c.ph, &c.fl1, &c.fl2, &c.ratioFl2Fl1, &withFl2, doc.filterSettings));
    ASSERT_TRUE(
        MixChannelsAutoLevel(w, h, &c.ph, &c.fl1, nullptr, &c.ratioFl1Fl2, &otherDirection, doc.filterSettings));
    ASSERT_EQ(saved.GetWidth(), w);
    EXPECT_EQ(FirstDifference(saved, 0, expected, w), "");
    // The references differ from the expected picture, so the comparison can tell them apart.
    EXPECT_NE(FirstDifference(withFl2, 0, expected, w), "");
    EXPECT_NE(FirstDifference(otherDirection, 0, expected, w), "");
}

TEST_F(ImageWritersTest, RatioCodesCarryTheColourBarBesideAGap)
{
    const Components c = BuildComponents(doc);
    const long w = viewertest::kWidth, h = viewertest::kHeight;
    const long gap = w / 100, bar = w / 10;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CxImage barImage;
    // The expected bar is drawn at the sizes computed above, 6 columns by the full image height,
    // so it can be compared with the saved one without scaling.
    CColorUtil().CreateColorBarImage(&dc, &barImage, static_cast<int>(bar), static_cast<int>(h), true);
    ASSERT_TRUE(barImage.IsValid());
    // Code 8 shows FL1 over FL2 and code 9 the reverse, so a swapped direction fails in both rows.
    const struct {
        int code;
        const CxImage* ratio;
    } cases[] = {{8, &c.ratioFl1Fl2}, {9, &c.ratioFl2Fl1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        const std::string path = tevok::test::SandboxDir() + "/bar" + std::to_string(k.code) + ".png";
        int result = -1;
        std::thread worker([&] {
            result = writers.ExportMultiChannelImage(path, CXIMAGE_FORMAT_PNG, 1, 1, 0, 1, k.code, false, false, false);
        });
        worker.join();
        ASSERT_EQ(result, kExportWritten);
        CxImage saved;
        ASSERT_TRUE(saved.Load(path.c_str(), CXIMAGE_FORMAT_PNG));
        // The width is asserted first because the comparisons below address columns up to w + gap
        // + bar - 1.
        ASSERT_EQ(saved.GetWidth(), static_cast<DWORD>(w + gap + bar));
        EXPECT_EQ(FirstDifference(saved, 0, *k.ratio, w), "") << "the ratio image";
        for (long y = 0; y < h; ++y)
            for (long x = w; x < w + gap; ++x)
                ASSERT_EQ(CxImage::RGBQUADtoRGB(saved.GetPixelColor(x, y)), RGB(0, 0, 0)) << "gap " << x << "," << y;
        // The bar starts after the image and the gap, at column w + gap, and is compared from its
        // own column 0.
        EXPECT_EQ(FirstDifference(saved, w + gap, barImage, bar), "") << "the bar";
    }

    // The main window's and the worker's bars are one computation: the same call on this thread.
    CxImage direct;
    ASSERT_TRUE(AppendColorBarImage(c.ratioFl2Fl1, &direct, 0));
    CxImage saved;
    // Reads the file that the loop above left for code 9, so the loop must have run first and that
    // code must stay in its table.
    ASSERT_TRUE(saved.Load((tevok::test::SandboxDir() + "/bar9.png").c_str(), CXIMAGE_FORMAT_PNG));
    EXPECT_EQ(FirstDifference(saved, 0, direct, static_cast<long>(direct.GetWidth())), "");
    // An image without pixels has nothing to put a bar beside, and the function has to say so
    // through its result.
    EXPECT_FALSE(AppendColorBarImage(CxImage(), &direct, 0));
}

TEST(ImageWritersLarge, StitchesCompositesRowMajorFromTheTopLeft)
{
    ui::test::StartToolkit();
    CExperimentDoc doc;
    viewertest::ExperimentSpec spec;
    spec.name = "stitchmix";
    spec.points = 6;
    spec.rounds = 1;
    viewertest::BuildExperiment(doc, spec);
    RecordingServices services;
    services.answers["GetMode"] = kModeAcquired;
    services.acquired = &doc;
    ImageWriters writers{services};

    const int points[] = {0, 1, 2, 3, 4, 5};
    const std::string dir = tevok::test::SandboxDir() + "/";
    // Codes 5 and 17 combine channels and need 24 bits, while code 3 is one channel and stays at
    // 8. Together they cover both canvas depths.
    const struct {
        int code;
        int bpp;
    } cases[] = {{5, 24}, {17, 24}, {3, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string path = dir + "grid" + std::to_string(c.code) + ".png";
        int result = -1;
        std::thread worker([&] {
            result = writers.ExportLargeMultiChannelImage(path, CXIMAGE_FORMAT_PNG, 1, 6, points, 3, 2, false, 1,
                                                          c.code, true, false, false);
        });
        worker.join();
        ASSERT_EQ(result, kExportWritten);
        CxImage grid;
        ASSERT_TRUE(grid.Load(path.c_str(), CXIMAGE_FORMAT_PNG));
        ASSERT_EQ(grid.GetWidth(), 63u);
        ASSERT_EQ(grid.GetHeight(), 32u);
        EXPECT_EQ(grid.GetBpp(), c.bpp);
        // Each tile is its point's own composite, shrunk to 21 x 16, at column i % 3 and row i / 3
        // from the top (the kit's rows count from the bottom).
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "tile " << i);
            const std::string single = dir + "single" + std::to_string(i) + ".png";
            // The single export counts points from 1, hence i + 1, while the list given to the
            // stitcher holds i. The six files are overwritten for every code, so each tile is
            // compared with the current code's picture.
            ASSERT_EQ(
                writers.ExportMultiChannelImage(single, CXIMAGE_FORMAT_PNG, 1, i + 1, 0, 1, c.code, true, false, false),
                kExportWritten);
            CxImage tile;
            ASSERT_TRUE(tile.Load(single.c_str(), CXIMAGE_FORMAT_PNG));
            // The match below is exact, so the size and the mode of this shrink have to give the
            // same pixels as the writer's own.
            ASSERT_TRUE(tile.Resample(21, 16, 1));
            const long x0 = (i % 3) * 21;
            // The top row of tiles sits at the higher rows of a bottom-up image. Tile 1 gives x0 =
            // 21, y0 = (1 - 0) * 16 = 16; tile 4 gives x0 = 21, y0 = (1 - 1) * 16 = 0.
            const long y0 = (1 - i / 3) * 16;
            for (long y = 0; y < 16; ++y)
                for (long x = 0; x < 21; ++x)
                    ASSERT_EQ(CxImage::RGBQUADtoRGB(grid.GetPixelColor(x0 + x, y0 + y)),
                              CxImage::RGBQUADtoRGB(tile.GetPixelColor(x, y)))
                        << x << "," << y;
        }
    }

    services.SaveBusyState = 2;
    const std::string cancelled = dir + "cancelled.png";
    EXPECT_EQ(writers.ExportLargeMultiChannelImage(cancelled, CXIMAGE_FORMAT_PNG, 1, 6, points, 3, 2, true, 1, 7, false,
                                                   false, false),
              kExportSaveFailed);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    services.SaveBusyState = 0;
    EXPECT_EQ(writers.ExportLargeMultiChannelImage(cancelled, CXIMAGE_FORMAT_PNG, 1, 0, points, 3, 2, true, 1, 7, false,
                                                   false, false),
              kExportNothing);
}

TEST(ImageWritersLarge, ACompositeTileReadsTheRegisteredPlaneOfItsCodesFirstChannel)
{
    ui::test::StartToolkit();
    CExperimentDoc doc;
    viewertest::ExperimentSpec spec;
    spec.name = "stitchplanes";
    spec.points = 2;
    spec.rounds = 1;
    // The planes are written by hand further down, because this test needs its own picture for
    // each Z step.
    spec.framesFor = 0;
    viewertest::BuildExperiment(doc, spec);
    // Two Z steps everywhere; Ph of point 1 registered at step 2, FL1 at the focus step.
    {
        auto lists = doc.Lists();
        for (int p = 0; p < 2; ++p) {
            for (CObCondition& c : lists->points[p].conditions) {
                c.zStack.Add(CZStackEntry(100));
                // Point 1's Ph is the one condition registered at step 2. The 0 given to the
                // others means no registered step, which leaves the focus step in use.
                c.zstack_registration = (p == 0 && c.filter == 1) ? 2 : 0;
            }
            for (CRoundImage& image : lists->rounds[0].points[p].images)
                image.condition.zStack.Add(CZStackEntry(100));
        }
    }
    // Step 1 ramps across, step 2 ramps down, so the two planes compose differently.
    for (int p = 1; p <= 2; ++p)
        for (int plane = 1; plane <= 2; ++plane) {
            CIcsImageFile ics(&doc);
            for (int ch = 1; ch <= 3; ++ch) {
                // Worked values for channel 1: in plane 1 the pixel at x = 10 is (600 + 300) << 4
                // = 14400 on every row; in plane 2 the row y = 10 is (800 + 300) << 4 = 17600 in
                // every column.
                CIcsImageFile::Frame f(viewertest::kWidth * viewertest::kHeight);
                for (int y = 0; y < viewertest::kHeight; ++y)
                    for (int x = 0; x < viewertest::kWidth; ++x)
                        f[static_cast<std::size_t>(y * viewertest::kWidth + x)] =
                            static_cast<std::uint16_t>(((plane == 1 ? x * 60 : y * 80) + ch * 300) << 4);
                ics.GetBufferSlot(1, ch) = f;
            }
            ASSERT_EQ(ics.WriteRound(1, p, plane, 0), 1);
        }
    RecordingServices services;
    services.answers["GetMode"] = kModeAcquired;
    services.acquired = &doc;
    ImageWriters writers{services};

    const int points[] = {0, 1};
    const std::string dir = tevok::test::SandboxDir() + "/";
    // Code 4 starts with Ph and code 6 with FL1, so the same document has to give different planes
    // for tile 0. A writer that used one plane for all codes would fail one of the rows.
    const struct {
        const char* name;
        int code;
        int plane; // the plane tile 0 must show
    } cases[] = {
        {"Ph + FL1 follows Ph's registered step 2", 4, 2},
        {"FL1 + FL2 follows FL1's focus step", 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string grid = dir + "planes" + std::to_string(c.code) + ".png";
        ASSERT_EQ(writers.ExportLargeMultiChannelImage(grid, CXIMAGE_FORMAT_PNG, 1, 2, points, 2, 1, false, 1, c.code,
                                                       false, false, false),
                  kExportWritten);
        CxImage canvas;
        ASSERT_TRUE(canvas.Load(grid.c_str(), CXIMAGE_FORMAT_PNG));
        // Both candidate planes are exported singly, and the equality has to hold for the expected
        // one and fail for the other. That second half shows that the planes really look
        // different.
        for (const int plane : {0, 2}) {
            const std::string single = dir + "plane" + std::to_string(plane) + ".png";
            ASSERT_EQ(writers.ExportMultiChannelImage(single, CXIMAGE_FORMAT_PNG, 1, 1, plane, 1, c.code, false, false,
                                                      false),
                      kExportWritten);
            CxImage tile;
            ASSERT_TRUE(tile.Load(single.c_str(), CXIMAGE_FORMAT_PNG));
            // Both sides are divided by the number of columns, here 2, which keeps the
            // proportions: 64 x 48 becomes 32 x 24. The three-column grids get 21 x 16 in the same
            // way.
            ASSERT_TRUE(tile.Resample(32, 24, 1));
            EXPECT_EQ(FirstDifference(canvas, 0, tile, 32) == "", plane == c.plane) << "plane " << plane;
        }
    }
}
