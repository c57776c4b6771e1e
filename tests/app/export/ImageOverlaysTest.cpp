/*
 * Draws annotations onto black images in memory and reads the pixels back to check place, colour
 * and the conditions for drawing at all. The fixture sets up the font, the settings and a small
 * document; ImageOverlays draws, and Lit and Box turn the result into positions. Image rows count
 * from the bottom while ROIs and rectangles count from the top, so many expected values are
 * converted. Settings and annotation font are shared by the whole process, so a test that changes
 * them affects later ones unless they are put back. The remaining tests check the rules for dish
 * quadrants and for nearby marks and stimulations.
 */
#include "ImageOverlays.h"

#include "AcquisitionServices.h"
#include "AnnotationFont.h"
#include "RecordingServices.h"
#include "Settings.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

constexpr std::int64_t kStart = 1'700'000'000;

// Group corners: settings left-upper, scale and events right-lower, position left-lower, round
// information right-upper.
constexpr int kCorners[4] = {kOverlayLeftUpper, kOverlayRightLower, kOverlayLeftLower, kOverlayRightUpper};

class ImageOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        LOGFONT dialog{};
        // A negative height asks for the character height in pixels, here 11, instead of the cell
        // height.
        dialog.lfHeight = -11;
        dialog.lfWeight = FW_NORMAL;
        std::strcpy(dialog.lfFaceName, "DejaVu Sans");
        InitAnnotationFontFrom(dialog, 96);
        g_settings.Change([](AppSettings& s) {
            // 20x on the connected nosepiece with a 400 um field of view (7400 / 20 pulses).
            s.RATE_XY = 400.0 / 370.0;
            s.objectiveMagnification[0] = 20;
            // All four groups are on, each in a corner of its own, so a quarter of the image can
            // be tied to one group.
            for (int g = 0; g < 4; ++g) {
                s.WRITE_SETTING_USE[g] = 1;
                s.WRITE_SETTING_POS[g] = kCorners[g];
            }
        });
        {
            auto lists = doc.Lists();
            for (int r = 0; r < 10; ++r) {
                CRoundInfo round;
                round.roundStartTime = 60 * r;
                lists->rounds.Add(round);
            }
            CPointInfo point;
            point.pointX = 1000;
            point.pointY = 2000;
            lists->points.Add(point);
        }
        doc.timeTimelapseStart = kStart;
        doc.info.experiment = "Sample A";
        doc.info.cell = "HeLa";
        doc.info.experimenter = "Operator";
        condition.objective = 1;
        condition.resolution = 2;
    }
    // The settings are global; the defaults return here so that no test inherits the corners or
    // windows of another.
    void TearDown() override { g_settings.Replace(AppSettings()); }

    static CxImage Black(int width, int height)
    {
        CxImage image;
        EXPECT_TRUE(image.Create(static_cast<DWORD>(width), static_cast<DWORD>(height), 24));
        return image;
    }
    // Any channel above zero counts as drawn, which works only because the images start black.
    // Rows count from the bottom.
    static bool Lit(const CxImage& image, long x, long kitY)
    {
        const RGBQUAD c = image.GetPixelColor(x, kitY);
        return c.rgbRed || c.rgbGreen || c.rgbBlue;
    }
    // Lit pixels of a region given in rows counted from the top, as a bounding box.
    static RECT Box(const CxImage& image, LONG left, LONG top, LONG right, LONG bottom)
    {
        // Starts inside out, with the left edge at the region's right end and the right edge
        // before its left. Each lit pixel widens the box; with none, right stays below left, which
        // is what Empty tests. All four edges are inclusive, so right is the last lit column.
        RECT box{right, bottom, left - 1, top - 1};
        const LONG height = static_cast<LONG>(image.GetHeight());
        for (LONG y = top; y < bottom; ++y)
            for (LONG x = left; x < right; ++x)
                if (Lit(image, x, height - 1 - y)) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
    static bool Empty(const RECT& box) { return box.right < box.left; }

    void DrawAll(CxImage& image)
    {
        CRoundImage ph;
        ph.condition = condition;
        ph.condition.filter = 1;
        CRoundImage fl1 = ph;
        fl1.condition.filter = 2;
        {
            // Adds another mark on each call. A second mark in the same round changes nothing
            // about which events are near.
            auto lists = doc.Lists();
            CMarkInfo mark;
            mark.round = 2;
            lists->marks.Add(mark);
        }
        overlays.AnnotateSettings(&image, &doc, 3, &ph, &fl1, nullptr, 0, false);
        overlays.DrawScaleBar(&image, condition, 0, 2);
        overlays.AnnotateEvents(&image, &doc, 3);
        overlays.AnnotatePointPosition(&image, &doc, 1, 500);
        overlays.AnnotateRoundInfo(&image, &doc, 3);
    }

    RecordingServices services;
    ImageOverlays overlays{services};
    CExperimentDoc doc;
    CObCondition condition;
};

TEST_F(ImageOverlaysTest, ScaleBarPixelsInEachCorner)
{
    // The expected columns below are built on a bar of 40 pixels, so a wrong length ends the test
    // here.
    ASSERT_NEAR(ScaleBarLength10um(2, 1, 0, 2), 40.0, 1e-9);
    const int d = GetDefaultAnnotationFontHeight();
    const int width = 640;
    const int height = 480;
    struct Case {
        int corner;
        int x; // left end of the bar
        int yBar; // kit row (from the bottom)
    };
    // At the right, the bar leaves 4 pixels and two text heights for the unit: with d = 11 it
    // starts at 640 - 4 - 22 - 40 = 574. At the top, one text height and 10 rows stay above its
    // base line, here 480 - 11 - 10 = 459.
    const Case cases[] = {
        {kOverlayLeftUpper, 6, height - d - 10},
        {kOverlayLeftLower, 6, 4},
        {kOverlayRightUpper, width - 4 - 2 * d - 40, height - d - 10},
        {kOverlayRightLower, width - 4 - 2 * d - 40, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        // Entry 1 is the corner of the scale bar group; the other groups aren't drawn in this
        // test.
        g_settings.Change([&](AppSettings& s) { s.WRITE_SETTING_POS[1] = c.corner; });
        CxImage image = Black(width, height);
        overlays.DrawScaleBar(&image, condition, 0, 2);
        // Both ends belong to the bar, so a length of 40 lights 41 pixels and the first dark one
        // is at 41.
        for (int x = c.x; x <= c.x + 40; ++x)
            ASSERT_TRUE(Lit(image, x, c.yBar)) << x;
        EXPECT_FALSE(Lit(image, c.x - 1, c.yBar));
        EXPECT_FALSE(Lit(image, c.x + 41, c.yBar));
        EXPECT_FALSE(Lit(image, c.x + 10, c.yBar + 1)) << "one row thick";
        // The end ticks rise 8 rows from the bar and nothing hangs below it; the tick in the
        // middle, at 20, rises only 5.
        for (int x : {c.x, c.x + 40}) {
            EXPECT_TRUE(Lit(image, x, c.yBar + 8)) << "end tick at " << x;
            EXPECT_FALSE(Lit(image, x, c.yBar - 1));
        }
        EXPECT_TRUE(Lit(image, c.x + 20, c.yBar + 5)) << "middle tick";
        EXPECT_FALSE(Lit(image, c.x + 20, c.yBar + 6));
        // The numbers and the unit stand above the bar, within one text line of it.
        const LONG barTop = height - 1 - (c.yBar + 8);
        const RECT text = Box(image, c.x - 10, barTop - 2 * d, c.x + 40 + 3 * d, barTop);
        EXPECT_FALSE(Empty(text));
    }
}

TEST_F(ImageOverlaysTest, RoiRectanglesAreClampedToTheImage)
{
    {
        auto lists = doc.Lists();
        CObROI inside;
        inside.left = 10;
        inside.top = 20;
        inside.right = 50;
        inside.bottom = 60;
        // Beyond all four edges: the columns -5 and 700 become 0 and 639, and the rows end up at
        // the image's first and last.
        CObROI outside;
        outside.left = -5;
        outside.top = -30;
        outside.right = 700;
        outside.bottom = 900;
        // List 1 belongs to the second objective, the one named by the last argument of
        // DrawPointRois, which counts from 0.
        lists->points[0].rois[1].Add(inside);
        lists->points[0].rois[1].Add(outside);
    }
    CxImage image = Black(640, 480);
    overlays.DrawPointRois(&image, &doc, 0, 1);
    // Kit rows: 480 - 20 = 460 and 480 - 60 = 420.
    for (long x = 10; x <= 50; ++x) {
        ASSERT_TRUE(Lit(image, x, 460)) << x;
        ASSERT_TRUE(Lit(image, x, 420)) << x;
    }
    for (long y = 420; y <= 460; ++y) {
        ASSERT_TRUE(Lit(image, 10, y)) << y;
        ASSERT_TRUE(Lit(image, 50, y)) << y;
    }
    EXPECT_FALSE(Lit(image, 30, 440)) << "inside stays";
    EXPECT_FALSE(Lit(image, 9, 440));
    EXPECT_FALSE(Lit(image, 30, 461));
    // The second ROI runs along the image's edges.
    for (long x : {0L, 320L, 639L}) {
        EXPECT_TRUE(Lit(image, x, 0)) << x;
        EXPECT_TRUE(Lit(image, x, 479)) << x;
    }
    EXPECT_TRUE(Lit(image, 0, 240));
    EXPECT_TRUE(Lit(image, 639, 240));

    CxImage other = Black(640, 480);
    overlays.DrawPointRois(&other, &doc, 0, 0);
    EXPECT_TRUE(Empty(Box(other, 0, 0, 640, 480))) << "another objective's list is empty";
    // Too narrow for this group, so the same ROIs leave the image black.
    CxImage small = Black(299, 480);
    overlays.DrawPointRois(&small, &doc, 0, 1);
    EXPECT_TRUE(Empty(Box(small, 0, 0, 299, 480)));
}

TEST_F(ImageOverlaysTest, TheCurrentRoiOnlyWhereTheRatioRequestNamesIt)
{
    {
        auto lists = doc.Lists();
        CObROI first;
        first.left = 10;
        first.top = 20;
        first.right = 50;
        first.bottom = 60;
        CObROI second;
        second.left = 100;
        second.top = 5;
        second.right = 120;
        second.bottom = 30;
        lists->points[0].rois[1].Add(first);
        lists->points[0].rois[1].Add(second);
    }
    // The second ROI of point 1, objective 2, at Z step 3.
    doc.ratioRequest.point = 1;
    doc.ratioRequest.objective = 2;
    doc.ratioRequest.zPlane = 3;
    doc.ratioRequest.roi = 2;
    struct Case {
        const char* name;
        int point, plane, objective, roi;
        bool drawn;
    };
    const Case cases[] = {
        {"named point, plane and objective", 0, 2, 1, 2, true},
        {"another plane", 0, -1, 1, 2, false},
        {"another objective", 0, 2, 0, 2, false},
        {"another point", 1, 2, 1, 2, false},
        {"no ROI (whole image)", 0, 2, 1, 0, false},
        {"an index past the list", 0, 2, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the ROI set above: 0 stands for the whole image and 3 points past the two
        // entries, and neither may draw anything.
        doc.ratioRequest.roi = c.roi;
        // Smaller than the other groups' minimum: the current ROI has none.
        CxImage image = Black(160, 120);
        overlays.DrawCurrentRoi(&image, &doc, c.point, c.plane, c.objective);
        // Kit rows: 120 - 5 = 115 and 120 - 30 = 90.
        EXPECT_EQ(Lit(image, 100, 115), c.drawn);
        EXPECT_EQ(Lit(image, 120, 90), c.drawn);
        EXPECT_FALSE(Lit(image, 110, 100)) << "inside stays";
        // Column 10 and row 120 - 20 = 100 are a corner of the first ROI, so this pixel would
        // light up if the whole list were drawn.
        EXPECT_FALSE(Lit(image, 10, 100)) << "only the current ROI";
    }
}

TEST_F(ImageOverlaysTest, GroupsTakeTheirCornersOnTheCallingThread)
{
    CxImage large = Black(640, 480);
    CxImage strip = Black(640, 150);
    // Drawn on a worker, as the export workers do.
    std::thread worker([&] {
        DrawAll(large);
        DrawAll(strip);
    });
    worker.join();

    const std::string dir = EXPORT_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    large.Save((dir + "/overlays-640x480.png").c_str(), CXIMAGE_FORMAT_PNG);
    strip.Save((dir + "/overlays-640x150.png").c_str(), CXIMAGE_FORMAT_PNG);

    const int line = GetAnnotationFontHeight();
    {
        SCOPED_TRACE("640 x 480");
        // The quarters meet at column 320 and row 240, and each holds one group.
        const RECT leftUpper = Box(large, 0, 0, 320, 240);
        const RECT leftLower = Box(large, 0, 240, 320, 480);
        const RECT rightUpper = Box(large, 320, 0, 640, 240);
        const RECT rightLower = Box(large, 320, 240, 640, 480);
        // Settings: six lines from the top; round information: three lines from the top.
        EXPECT_GE(leftUpper.left, 4);
        EXPECT_LE(leftUpper.left, 6);
        // Boxes hold lit pixels only, so six lines measure less than six full line heights; asking
        // for more than five still rules out a missing line.
        EXPECT_GT(leftUpper.bottom - leftUpper.top, 5 * line);
        EXPECT_LE(rightUpper.right, 640 - 4);
        EXPECT_GE(rightUpper.right, 640 - 7);
        EXPECT_GT(rightUpper.bottom - rightUpper.top, 2 * line);
        EXPECT_LT(rightUpper.bottom - rightUpper.top, 4 * line);
        // Position and names: four lines whose last ends 4 rows above the bottom.
        EXPECT_LE(leftLower.bottom, 480 - 4);
        // The letters of the last line may end above the foot of their line, hence the allowance
        // of half a line.
        EXPECT_GE(leftLower.bottom, 480 - 4 - line / 2);
        EXPECT_GT(leftLower.bottom - leftLower.top, 3 * line);
        // Scale bar at the bottom right with "Attention" above it (a mark one round before).
        EXPECT_EQ(rightLower.bottom, 480 - 1 - 4);
        // Taller than the bar's number line and one more line together, which only the event word
        // above can cause.
        EXPECT_GT(rightLower.bottom - rightLower.top, GetDefaultAnnotationFontHeight() + line);
    }
    {
        SCOPED_TRACE("640 x 150: only the round information, the bar and the event words");
        EXPECT_TRUE(Empty(Box(strip, 0, 0, 320, 150)));
        EXPECT_FALSE(Empty(Box(strip, 320, 0, 640, 75)));
        EXPECT_FALSE(Empty(Box(strip, 320, 75, 640, 150)));
    }
}

TEST_F(ImageOverlaysTest, StripStyleDrawsWhite)
{
    LOGFONT font = GetAnnotationFont();
    (void)font;
    // Gives the first lit pixel of the right half, searched from the bottom row up. With nothing
    // drawn it gives black, which fails the checks for a colour above zero. Edge pixels of letters
    // may be dimmed, so callers compare channels with zero or each other, not with 255.
    auto colourOfText = [&] {
        CxImage image = Black(640, 480);
        overlays.AnnotateRoundInfo(&image, &doc, 0);
        for (long y = 0; y < 480; ++y)
            for (long x = 320; x < 640; ++x)
                if (Lit(image, x, y))
                    return image.GetPixelColor(x, y);
        return RGBQUAD{};
    };
    // Red text: the annotation colour as the settings dialog would set it.
    const std::string path = std::filesystem::temp_directory_path().string() + "/overlay-font.ini";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        // The colour is a COLORREF with red in its lowest byte, so 255 is pure red.
        std::fputs("[FONT]\nNAME=DejaVu Sans\nSIZE=90\nCOLOR=255\n", f);
        std::fclose(f);
    }
    LoadAnnotationFontAt(path, 96);
    ASSERT_EQ(GetAnnotationColor(), RGB(255, 0, 0));
    RGBQUAD c = colourOfText();
    EXPECT_GT(c.rgbRed, 0);
    EXPECT_EQ(c.rgbBlue, 0) << "normal style: the annotation colour";
    services.CaptureAnnotation = 1;
    c = colourOfText();
    EXPECT_GT(c.rgbBlue, 0) << "strip style: white";
    // Equal red and blue also hold for a dimmed edge pixel of white text, but not for red text.
    EXPECT_EQ(c.rgbRed, c.rgbBlue);
    services.CaptureAnnotation = 0;
    // The font was loaded for the whole process, and TearDown restores only the settings.
    ResetAnnotationFont();
}

TEST_F(ImageOverlaysTest, CaptureEntryPointsDrawOnTheRunningDocument)
{
    CxImage image = Black(640, 480);
    overlays.AnnotateCaptureSettings(&image, condition);
    overlays.AnnotateCapturePosition(&image, 100, 100, 0);
    // Checked before the document is supplied, because the same image is drawn on afterwards.
    EXPECT_TRUE(Empty(Box(image, 0, 0, 640, 480))) << "no running document: nothing";

    // The capture calls take no document; they ask the services for the one in process.
    services.inProcess = &doc;
    overlays.AnnotateCaptureSettings(&image, condition);
    EXPECT_FALSE(Empty(Box(image, 0, 0, 320, 240))) << "settings in the left-upper corner";
    overlays.AnnotateCapturePosition(&image, 100, 100, 0);
    EXPECT_FALSE(Empty(Box(image, 0, 240, 320, 480))) << "position in the left-lower corner";
}

TEST(DishQuadrant, Angles)
{
    struct Case {
        int dx, dy, quadrant;
    };
    // Offsets from the centre. The axes show where the borders belong: (0, 10) and (-10, 0) both
    // count as quadrant 1, (0, -10) still as 2, and the centre itself as 0.
    const Case cases[] = {
        {10, 0, 0}, {10, 10, 0}, {0, 10, 1}, {-10, 0, 1}, {-10, -10, 2}, {0, -10, 2}, {10, -10, 3}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(DishQuadrant(3145 + c.dx, 3145 + c.dy, 3145, 3145), c.quadrant);
    }
}

TEST_F(ImageOverlaysTest, NearMarkAndStimulation)
{
    {
        auto lists = doc.Lists();
        CMarkInfo mark;
        mark.round = 2;
        lists->marks.Add(mark);
        // Midway between rounds 6 (360 s) and 7 (420 s): the later round.
        CStimulationInfo stimulation;
        // An absolute time, unlike the rounds' starts, which count from the start of the run: 390
        // s into it.
        stimulation.time = kStart + 390;
        lists->stimulations.Add(stimulation);
    }
    struct Case {
        int concatenate, stimulating, round;
        bool mark, stimulation;
    };
    // The first number is the window for marks, the second the one for stimulations, both in
    // rounds. The stimulation belongs to round 7: a window of 0 reaches only 7 and not 6, a window
    // of 1 reaches 8 but not 9, and a window of 5 also reaches back to round 3. For the mark, 1
    // covers round 2 but not 3, and even 5 does not reach round 8.
    const Case cases[] = {
        {5, 5, 3, true, true},   {1, 0, 3, false, false}, {1, 0, 2, true, false},  {0, 0, 7, false, true},
        {0, 0, 6, false, false}, {5, 1, 8, false, true},  {5, 1, 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "round " << c.round << " concatenate " << c.concatenate << " stimulating "
                                        << c.stimulating);
        // The fixture's settings stay as they are apart from these two windows, which each case
        // sets anew.
        g_settings.Change([&](AppSettings& s) {
            s.CONCATENATE = c.concatenate;
            s.STIMULATING = c.stimulating;
        });
        EXPECT_EQ(overlays.IsNearMark(doc, c.round), c.mark);
        EXPECT_EQ(overlays.IsNearStimulation(doc, c.round), c.stimulation);
    }
}

} // namespace
