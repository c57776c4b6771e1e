// Geometry, waits and file decisions of stills and of the live stream, computed without a device.
#include "FrameGeometry.h"

#include "tevokcam/TevokCamDevice.h"

#include <gtest/gtest.h>

using namespace capture;

namespace {

// One row of the table below: what ResolveGeometry is given, then what it must answer. Rows that
// expect an error leave the three measures at 0, and those zeros are not compared.
struct GeometryCase {
    int head;
    FormatSwitch format;
    int scan;
    int size;
    GeometryUse use;
    long error;
    // full and used differ when a mode delivers more lines than are kept: head 21 with size 518
    // has 1024 full lines and 960 used ones.
    long width, full, used;
};

TEST(FrameGeometry, FollowsTheRulesOfStillsAndOfTheLiveStream)
{
    const auto S = GeometryUse::Still;
    const auto L = GeometryUse::Stream;
    const long bad = TEVOKCAM_ERROR_INVALID_FORMAT;
    // Neighbouring rows change one input at a time, so a failure points at one rule. Head 21 with
    // Rgb and size 521 passes as a still at scan 1, is refused as a stream at scan 1 and passes as
    // a stream at scan 3. The unknown head 9 gives a different error for each use.
    const GeometryCase cases[] = {
        {6, FormatSwitch::Raw, 1, -1, S, 0, 1616, 1216, 1216},
        {21, FormatSwitch::Raw, 0, -1, S, 0, 640, 480, 480},
        {6, FormatSwitch::Raw, 0, -1, S, bad, 0, 0, 0},
        {6, FormatSwitch::Raw, 1, -1, L, bad, 0, 0, 0},
        {5, FormatSwitch::Y16, 1, 512, S, 0, 1600, 1200, 1200},
        {5, FormatSwitch::Y16, 1, 512, L, bad, 0, 0, 0}, // head 5 streams RGB only
        {6, FormatSwitch::Rgb, 1, 513, L, bad, 0, 0, 0}, // heads 6 and 7 stream no RGB
        {7, FormatSwitch::Y8, 2, 514, L, 0, 800, 560, 560},
        {7, FormatSwitch::Y8, 1, 514, S, bad, 0, 0, 0}, // 800 x 560 needs scan 2 or 3
        {21, FormatSwitch::Y16, 1, 518, S, 0, 1280, 1024, 960},
        {21, FormatSwitch::Y8, 0, 519, S, 0, 640, 512, 480},
        {21, FormatSwitch::Rgb, 1, 521, S, 0, 1280, 720, 720},
        {21, FormatSwitch::Rgb, 1, 521, L, bad, 0, 0, 0},
        {21, FormatSwitch::Rgb, 3, 521, L, 0, 1280, 720, 720},
        {21, FormatSwitch::Y16, 19, 52, L, 0, 640, 480, 480},
        {21, FormatSwitch::Y16, 4, 52, L, bad, 0, 0, 0},
        {21, FormatSwitch::Y16, 1, 513, S, bad, 0, 0, 0},
        {21, FormatSwitch::None, 1, 52, S, bad, 0, 0, 0},
        {9, FormatSwitch::Y16, 1, 52, S, bad, 0, 0, 0},
        {9, FormatSwitch::Y16, 1, 52, L, TEVOKCAM_ERROR_TRANSMITFAIL, 0, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " format " << static_cast<int>(c.format) << " scan "
                                        << c.scan << " size " << c.size << (c.use == L ? " stream" : " still"));
        // A fresh result for each row, so that measures left by an earlier row cannot satisfy this
        // one.
        FrameGeometry g;
        EXPECT_EQ(ResolveGeometry(c.head, c.format, c.scan, c.size, c.use, g), c.error);
        // What g holds after a refusal is left open, so callers must look at the error before they
        // use the measures.
        if (c.error == 0) {
            EXPECT_EQ(g.width, c.width);
            EXPECT_EQ(g.fullHeight, c.full);
            EXPECT_EQ(g.usedHeight, c.used);
        }
    }
}

TEST(FrameGeometry, SizeCodesMatchTheHeightWithOrWithoutTheInformationLine)
{
    EXPECT_EQ(SizeCode(1600, 1200), 512);
    // 1201 is 1200 picture lines plus one information line, and it maps to the same code as 1200.
    EXPECT_EQ(SizeCode(1600, 1201), 512);
    EXPECT_EQ(SizeCode(1280, 1024), 518);
    // Just one extra line is tolerated, and the width must belong to the height: 1280 x 1202
    // matches nothing and gives -1.
    EXPECT_EQ(SizeCode(1280, 1202), -1);
    EXPECT_EQ(SizeCode(0, 0), -1);
}

TEST(FrameGeometry, StillWaitsFollowTheTimeCodeWithTheMinimumForCodeZero)
{
    struct Case {
        int code;
        long exposure;
    };
    // Without bit 0x8000 the wait is 10000 divided by the code: 200 gives 50 and 1 gives 10000.
    // With that bit the remaining bits count steps of 100 ms: 0x8032 leaves 0x32, which is 50, so
    // 5000. Code 0 has to be caught before the division and gives 0.
    const Case cases[] = {{0x64, 100}, {0x8032, 5000}, {200, 50}, {0x8000, 0}, {1, 10000}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time code 0x" << std::hex << c.code);
        EXPECT_EQ(ExposureWaitMs(c.code), c.exposure);
    }
    EXPECT_EQ(StillWaitMs(ExposureWaitMs(0x64), 50), 150u);
    // The plain sum would be 0 + 50 = 50, but the result is 100, so a zero exposure does not
    // shorten the wait below the minimum.
    EXPECT_EQ(StillWaitMs(ExposureWaitMs(0), 50), 100u) << "a code of 0 waits the minimum";
}

TEST(FrameGeometry, PendingTimeOutByExposureIndex)
{
    // The time-out falls as the index rises, from 1190 s at index 0 to 8 s at index 13. Indexes on
    // either side of 0 to 13 give 0 instead of reading past the known values.
    EXPECT_EQ(PendingTimeoutSeconds(0), 1190);
    EXPECT_EQ(PendingTimeoutSeconds(7), 110);
    EXPECT_EQ(PendingTimeoutSeconds(13), 8);
    EXPECT_EQ(PendingTimeoutSeconds(14), 0);
    EXPECT_EQ(PendingTimeoutSeconds(-1), 0);
}

TEST(FrameGeometry, PicturesAreFittedCentredAndEmptyOnesAreSkipped)
{
    // The first pair is the area and the second the picture. Height is the tighter side here: 800
    // * 500 / 600 is 666 after truncation, and the 334 columns left over are halved to put the
    // left edge at 167.
    auto r = FitPicture(1000, 500, 800, 600);
    // ASSERT rather than EXPECT, because the lines after it dereference the result.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, 167);
    EXPECT_EQ(r->right - r->left, 666);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->bottom, 500);

    // Now the width limits: the picture keeps its 800 x 600, and the 400 spare lines are split
    // into 200 above and 200 below.
    r = FitPicture(800, 1000, 800, 600);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, 0);
    EXPECT_EQ(r->right, 800);
    EXPECT_EQ(r->top, 200);
    EXPECT_EQ(r->bottom, 800);

    // An empty picture or an empty area has no ratio to fit, so the result is empty and the caller
    // has nothing to draw.
    EXPECT_FALSE(FitPicture(1000, 500, 0, 0));
    EXPECT_FALSE(FitPicture(0, 0, 800, 600));
}

TEST(FrameGeometry, FileTypeFollowsTheExtensionInAnyCase)
{
    struct Case {
        const char* path;
        int type;
    };
    // The extension must match whole: .tif is known but .tiff is not. A name that is nothing but
    // an extension, such as ".bmp", and one without a dot both give kFileNone.
    const Case cases[] = {
        {"/d/movie.AVI", kFileAvi},  {"/d/a.JpG", kFileJpeg}, {"/d/a.bmp", kFileBmp},   {"/d/a.j2k", kFileJpeg2000},
        {"/d/a.JP2", kFileJpeg2000}, {"/d/a.tif", kFileTiff}, {"/d/a.tiff", kFileNone}, {"/d/a.png", kFileNone},
        {".bmp", kFileNone},         {"bmp", kFileNone},      {"", kFileNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileTypeOf(c.path), c.type);
    }
}

TEST(FrameGeometry, RenderModesSplitIntoFileBufferAndWindow)
{
    // The loop runs past both ends of 1 to 7 on purpose. -1 has every bit set and 9 has the lowest
    // one set, so testing bits without a range check would wrongly switch targets on.
    for (long mode = -1; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        const RenderTargets t = DecodeRender(mode);
        const bool known = mode >= 1 && mode <= 7;
        // Within the range the targets add up as 1 for file, 2 for buffer and 4 for window: mode 5
        // is file and window, mode 7 all three.
        EXPECT_EQ(t.file, known && (mode == 1 || mode == 3 || mode == 5 || mode == 7));
        EXPECT_EQ(t.buffer, known && (mode == 2 || mode == 3 || mode == 6 || mode == 7));
        EXPECT_EQ(t.window, known && mode >= 4);
    }
}

TEST(FrameGeometry, SaturationNeedsATwoByTwoBlockAtTheThreshold)
{
    // 4 x 3 Y16 frame, low bytes full so that only the high bytes decide.
    const auto y16 = [](std::initializer_list<BYTE> high) {
        std::vector<BYTE> data;
        for (BYTE h : high) {
            // Each Y16 pixel is stored low byte first, so the high byte sits at the odd offset.
            data.push_back(0xFF);
            data.push_back(h);
        }
        return data;
    };
    // The four 200s fill columns 1 and 2 of rows 0 and 1. The threshold is inclusive: 200 finds
    // the block, 201 does not.
    const auto block = y16({0, 200, 200, 0, 0, 200, 200, 0, 0, 0, 0, 0});
    EXPECT_TRUE(HasSaturatedBlock(block.data(), 4, 3, kFrameY16, 200));
    EXPECT_FALSE(HasSaturatedBlock(block.data(), 4, 3, kFrameY16, 201));
    // Three bright pixels in a row, but only one column wide, so no 2 x 2 block exists.
    const auto column = y16({0, 250, 0, 0, 0, 250, 0, 0, 0, 250, 0, 0});
    EXPECT_FALSE(HasSaturatedBlock(column.data(), 4, 3, kFrameY16, 200));
    // Two bright pairs shifted by one column overlap in column 1 alone. Counting bright pixels per
    // row would be fooled by this.
    const auto diagonal = y16({250, 250, 0, 0, 0, 250, 250, 0, 0, 0, 0, 0});
    EXPECT_FALSE(HasSaturatedBlock(diagonal.data(), 4, 3, kFrameY16, 200));

    // The block lies against the right and bottom edges, so the search must reach the last column
    // pair and the last row pair.
    const std::vector<BYTE> y8 = {0, 0, 255, 255, 0, 0, 255, 255};
    EXPECT_TRUE(HasSaturatedBlock(y8.data(), 4, 2, kFrameY8, 255));
    EXPECT_FALSE(HasSaturatedBlock(y8.data(), 4, 2, kFrameRgb, 1)) << "RGB frames are not tested";
}

} // namespace
