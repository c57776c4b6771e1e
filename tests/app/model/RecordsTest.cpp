/*
 * Builds the plain records of an experiment and its run, changes a few fields and compares what
 * their methods derive from them: image sizes, exposure texts, side-file names, colour slots,
 * channel transforms and font sizes. Records that hold arrays or pixels are copied and then
 * changed or destroyed on one side, which shows that the copy owns its data. The tests share no
 * records. Two of them touch state outside their records: the exposure test changes the global
 * settings and puts them back, and the image-name test replaces the clock.
 */
#include "CaptureImage.h"
#include "DividedDish.h"
#include "ExperimentInfo.h"
#include "FilterBlock.h"
#include "FilterSettings.h"
#include "GuidePoint.h"
#include "LogFont.h"
#include "PointInfo.h"
#include "RoundInfo.h"

#include "NameTables.h"
#include "Settings.h"

#include "win/Clock.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ObCondition, DefaultsAndImageSizes)
{
    CObCondition c;
    EXPECT_EQ(c.objective, 1);
    EXPECT_EQ(c.filter, 1);
    EXPECT_EQ(c.expTime, 19);
    EXPECT_EQ(c.detailedgain, 1.0);
    EXPECT_EQ(c.tone, 8);
    EXPECT_EQ(c.light, 1);
    EXPECT_EQ(c.exposureMode, ExposureManual);
    EXPECT_TRUE(c.zStack.IsEmpty());

    // A resolution code without an entry of its own, such as 9, gives the same 800x600 as code 0.
    const struct {
        int code, width, height;
    } sizes[] = {{0, 800, 600}, {1, 800, 600},  {2, 1600, 1200}, {3, 640, 480},
                 {4, 640, 480}, {5, 1280, 960}, {9, 800, 600}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.code);
        c.resolution = s.code;
        EXPECT_EQ(c.GetWidth(), s.width);
        EXPECT_EQ(c.GetHeight(), s.height);
    }
    // A width that has been set wins in GetWidth, while GetFullWidth still answers from the
    // resolution code: 1000 against 800.
    c.resolution = 0;
    c.width = 1000;
    EXPECT_EQ(c.GetWidth(), 1000);
    EXPECT_EQ(c.GetFullWidth(), 800);
}

TEST(ObCondition, ExposureTextFollowsTheUnitSetting)
{
    // The settings are shared by the whole test program, so the old unit is kept here and restored
    // on the last line. The checks between are EXPECT, which carry on after a failure; an ASSERT
    // would leave the test before the restore.
    const int saved = g_settings->UNIT_EXPOSURE;
    CObCondition c;
    c.detailedTime = 250;
    g_settings.Change([&](AppSettings& s) { s.UNIT_EXPOSURE = 0; });
    EXPECT_EQ(c.GetExposureText(), "250ms");
    g_settings.Change([&](AppSettings& s) { s.UNIT_EXPOSURE = 1; });
    EXPECT_EQ(c.GetExposureText(), GetExposureName(19));
    c.expTime = 40;
    EXPECT_EQ(c.GetExposureText(), "");
    g_settings.Change([&](AppSettings& s) { s.UNIT_EXPOSURE = saved; });
}

TEST(SetupRecords, QuadrantNamesAndColourSlots)
{
    CDividedDish dish;
    EXPECT_EQ(dish.GetQuadrantName(2), "III");
    dish.name[2] = "control";
    EXPECT_EQ(dish.GetQuadrantName(2), "control");
    EXPECT_EQ(dish.GetQuadrantName(4), "");

    // Stored colour values and slot numbers are different scales: value 2 answers to slot 0, value
    // 1 to slot 2 and value 3 to slot 7. The result is the channel, which is the index into color
    // plus one, so color[2] == 2 makes slot 0 return 3.
    CFilterSettings f;
    f.color[1] = 1;
    f.color[2] = 2;
    EXPECT_EQ(f.GetSlotChannel(0), 3);
    f.color[1] = 3;
    f.color[2] = 1;
    EXPECT_EQ(f.GetSlotChannel(7), 2);
    EXPECT_EQ(f.GetSlotChannel(2), 3);
    EXPECT_EQ(f.GetName(4), "");
}

TEST(SetupRecords, SideFileNamesFollowTheExperimentFolderFlag)
{
    CExperimentInfo info;
    info.filePath = "/data/cells.cex";
    // The flag puts the side files into a folder named after the experiment file. With true the
    // path starts at the experiment's own directory; with false it is relative and uses a
    // backslash.
    EXPECT_EQ(info.GetPointsCsvPath(true), "/data/cells/cells_points.csv");
    EXPECT_EQ(info.GetTemperatureLogPath(false), "cells\\cells.csv") << "stored form";
    info.useExperimentFolder = 0;
    EXPECT_EQ(info.GetPointsCsvPath(true), "/data/cells_points.csv");
    EXPECT_EQ(info.GetTemperatureLogPath(false), "cells.csv");
    info.Reset();
    EXPECT_EQ(info.filePath, "");
    EXPECT_EQ(info.useExperimentFolder, 1);
}

TEST(PointInfo, ChannelTransformTakesTheConditionsToneAndTheChannelColour)
{
    CPointInfo p;
    CObCondition fl1;
    fl1.objective = 2;
    fl1.filter = 2;
    TransformParam tone;
    tone.Histogram = 1;
    tone.HistogramLow = 12;
    tone.Saturation = 1;
    // Conditions and tones are paired by index, so both arrays must grow together. The default
    // pair (objective 1, filter 1) comes first, which makes the lookup of 2, 2 pass over it.
    p.conditions.Add(CObCondition());
    p.tones.Add(TransformParam());
    p.conditions.Add(fl1);
    p.tones.Add(tone);

    CFilterSettings f;
    f.useCustom[1] = 1;
    f.colorCustom[1] = 0x00FF80;
    TransformParam t = p.GetChannelTransform(2, 2, true, f);
    // Channel 2 reads index 1 of the filter settings. HistogramLow comes from the matching tone,
    // but its Saturation of 1 is dropped and Pseudo is switched on.
    EXPECT_EQ(t.PseudoColor, 0x00FF80u);
    EXPECT_EQ(t.HistogramLow, 12);
    EXPECT_EQ(t.Saturation, 0);
    EXPECT_EQ(t.Pseudo, 1);

    f.color[0] = 0;
    EXPECT_EQ(p.GetChannelTransform(1, 1, false, f).PseudoColor, GetPhaseGrey());
    EXPECT_TRUE(p.GetChannelTransform(3, 1, false, f).SameValues(TransformParam())) << "no match: defaults";
}

TEST(PointInfo, CopiesAreDeepAndResetRestoresDefaults)
{
    CPointInfo p;
    CObCondition c;
    c.zStack.Add(CZStackEntry(5));
    p.conditions.Add(c);
    p.tones.Add(TransformParam());
    p.rois[1].Add(CObROI{});
    p.clipRect[2].right = 9;
    p.comment = "x";
    CPointInfo copy = p;
    EXPECT_TRUE(copy == p);
    // The z-stack lies two levels down, inside a condition inside the array, so a copy that shared
    // the inner array would change p as well.
    copy.conditions[0].zStack[0].zstack = 6;
    copy.rois[1].RemoveAll();
    EXPECT_EQ(p.conditions[0].zStack[0].zstack, 5);
    EXPECT_EQ(p.rois[1].GetSize(), 1);

    p.Reset();
    EXPECT_EQ(p.pointExec, 1);
    EXPECT_EQ(p.currentRoi[0], -1);
    EXPECT_EQ(p.currentRoi[2], -1);
    EXPECT_TRUE(p.conditions.IsEmpty());
}

TEST(RunRecords, RoundImageNamesAndFindImage)
{
    // A clock moved by hand keeps the time stamp of the new image equal to the time read two lines
    // later; a running clock could tick over in between.
    win::ScopedClock clock(std::make_shared<win::ManualClock>());
    CRoundImage image;
    EXPECT_EQ(image.filename, "");
    EXPECT_EQ(image.time, win::UnixTimeNow());
    image.filename = "cells\\cells_3_20";
    EXPECT_EQ(image.GetIcsFileName(), "cells\\cells_3_20.ics");
    EXPECT_EQ(image.GetBlurIdsFileName(), "cells\\cells_3_20_blur.ids");

    CRoundPoint point;
    for (int channel : {1, 2, 3}) {
        CRoundImage i;
        i.condition.objective = 2;
        i.condition.filter = channel;
        point.images.Add(i);
    }
    // The results are compared as addresses, so the images are all added first: growth of the
    // array may move them. A filter of -1 accepts whichever channel comes first.
    EXPECT_EQ(point.FindImage(2, -1), &point.images[0]);
    EXPECT_EQ(point.FindImage(2, 3), &point.images[2]);
    EXPECT_EQ(point.FindImage(1, -1), nullptr);
}

TEST(RunRecords, CaptureImageCopiesOwnTheirFrames)
{
    auto a = std::make_unique<CCaptureImage>();
    std::vector<BYTE> pixels(640 * 480 * 2, 7);
    RGBQUAD red[256] = {};
    red[1].rgbRed = 255;
    a->SetFrame(640, 480, 2, pixels.data(), red);
    EXPECT_EQ(a->palette[1].rgbRed, 255);
    CCaptureImage b = *a;
    EXPECT_EQ(b.frame.size(), 614400u);
    // The source is gone before the last byte of 640 * 480 * 2 = 614400 is read from the copy.
    a.reset();
    EXPECT_EQ(b.frame[614399], 7);
    b.SetFrame(2, 2, 1, nullptr);
    EXPECT_EQ(b.palette[1].rgbRed, 1) << "a new frame without palette brings back the grey ramp";
}

TEST(AuxiliaryRecords, LogFontPointSizeAndFaceName)
{
    CLogFont f;
    EXPECT_EQ(f.lfCharSet, 1);
    EXPECT_STREQ(f.lfFaceName, "");
    // The sign of lfHeight plays no part: 16 * 72 / 96 = 12 points, and 16 * 72 / 120 = 9.6.
    f.lfHeight = -16;
    EXPECT_DOUBLE_EQ(f.GetPointSize(96), 12.0);
    EXPECT_DOUBLE_EQ(f.GetPointSize(120), 9.6);
    f.lfHeight = 16;
    EXPECT_DOUBLE_EQ(f.GetPointSize(96), 12.0);

    LOGFONT source{};
    // The face name has room for 32 characters; 31 are filled and the zero left by the initialiser
    // ends the string.
    std::memset(source.lfFaceName, 'A', 31);
    source.lfWeight = 700;
    f.SetLogFont(source);
    EXPECT_EQ(std::strlen(f.lfFaceName), 31u);
    EXPECT_EQ(f.lfWeight, 700);

    CFilterBlock block;
    EXPECT_EQ(block.colorIndex, 1);
    EXPECT_EQ(block.colorCustom, 0xFF0000u);
    CGuidePoint g;
    g.label = "3...";
    CGuidePoint copy = g;
    EXPECT_EQ(copy.label, "3...");
    EXPECT_EQ(copy.labelPlaced, 0);
}
