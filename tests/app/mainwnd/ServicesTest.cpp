// The main window's small services and its observation presets.
#include "MainWindowSupport.h"

#include "imaging/CxImage.h"

#include <gtest/gtest.h>

namespace mainwndtest {
namespace {

// Each test starts a window on a station without devices ({0}) or a simulated one ({1}), calls one
// small service directly, then checks its return value, the document it changed or the message
// boxes recorded in m_answers. Points are added through Lists() in a block of their own that ends
// before the service runs on them. WithStack builds the conditions for the plane lookup.
CObCondition WithStack(std::initializer_list<int> planes, int focus)
{
    CObCondition condition;
    for (int z : planes)
        condition.zStack.Add(CZStackEntry(z));
    condition.zstack_focus = focus;
    return condition;
}

// The first non-null condition decides alone, and planes count from 1: plane 3 of {10, 20, 30}
// gives 30. A plane outside the stack, 0 included, falls back to the entry at zstack_focus. So
// plane 2 of {100} gives 100, not the 20 that the later condition holds there. If the focus index
// is outside too, the result is 0.
TEST_F(MainWindowTest, ChannelIndexValueTakesThePlaneOfTheFirstGivenCondition)
{
    TevokDlg& window = Start({0});
    const CObCondition one = WithStack({100}, 0);
    const CObCondition three = WithStack({10, 20, 30}, 1);
    const CObCondition badFocus = WithStack({10, 20}, 7);
    const CObCondition negativeFocus = WithStack({10, 20}, -1);
    struct Case {
        const char* name;
        const CObCondition *ph, *fl1, *fl2;
        int plane;
        int want;
    };
    const Case cases[] = {
        {"none given", nullptr, nullptr, nullptr, 1, 0},
        {"first given only", nullptr, &one, &three, 2, 100},
        {"plane within the stack", &three, nullptr, nullptr, 3, 30},
        {"plane 0 gives the focus plane", &three, nullptr, nullptr, 0, 20},
        {"focus index beyond the stack", &badFocus, nullptr, nullptr, 5, 0},
        {"negative focus index", &negativeFocus, nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window.GetChannelIndexValue(c.ph, c.fl1, c.fl2, c.plane), c.want);
    }
}

// The image stays at the left and 70 columns are added: 640 + 70 = 710. Column 643 lies just right
// of the old edge, inside the gap. A source image without pixels is refused.
TEST_F(MainWindowTest, ColorBarWidensTheImageByAGapAndABar)
{
    TevokDlg& window = Start({0});
    CxImage image;
    ASSERT_TRUE(image.Create(640, 480, 24));
    image.SetPixelColor(5, 7, RGB(10, 200, 30));
    CxImage out;
    ASSERT_TRUE(window.AppendColorBar(image, &out, RGB(1, 2, 3)));
    EXPECT_EQ(out.GetWidth(), 710u);
    EXPECT_EQ(out.GetHeight(), 480u);
    EXPECT_EQ(CxImage::RGBQUADtoRGB(out.GetPixelColor(5, 7)), RGB(10, 200, 30));
    EXPECT_EQ(CxImage::RGBQUADtoRGB(out.GetPixelColor(643, 100)), RGB(1, 2, 3)) << "the gap is background";
    EXPECT_FALSE(window.AppendColorBar(CxImage(), &out, 0));
}

// The path must match exactly, and each view answers for its own document. With no point selected
// the index is -1.
TEST_F(MainWindowTest, OpenFilesAndSelectionQueries)
{
    TevokDlg& window = Start({0});
    window.m_docAcquired.info.filePath = "/data/Run1.cex";
    EXPECT_TRUE(window.IsOpenInAcquiredView("/data/Run1.cex"));
    EXPECT_FALSE(window.IsOpenInAcquiredView("/data/run1.cex")) << "letter case names another file";
    EXPECT_FALSE(window.IsOpenInProcessView("/data/Run1.cex"));
    EXPECT_EQ(window.GetSelectedPointIndex(), -1);
}

// Resolutions 0 to 2 and 3 to 5 behave as two groups. Choosing the top of a group sets all three
// channels and shows the box. Choosing the bottom replaces only the top value, without a box: 3
// over {5, 4, 3} gives {3, 4, 3}.
TEST_F(MainWindowTest, PresetResolutionsFollowTheChosenOne)
{
    struct Case {
        const char* name;
        int chosen;
        int before[3];
        int after[3];
        const char* box; // null: no box
    };
    const Case cases[] = {
        {"2 over 0, 1, 2", 2, {0, 1, 2}, {2, 2, 2}, "Resolution was changed. Please Resetting "},
        {"5 over 3, 4, 5", 5, {3, 4, 5}, {5, 5, 5}, "Resolution was changed. Please Resetting "},
        {"3 over 5", 3, {5, 4, 3}, {3, 4, 3}, nullptr},
        {"0 over 2", 0, {2, 1, 2}, {0, 1, 0}, nullptr},
        {"above 5", 6, {0, 1, 2}, {0, 1, 2}, nullptr},
    };
    TevokDlg& window = Start({0});
    window.m_microscope.m_state.fiberMounted = 1;
    window.ChangeMode(kModeSetting, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_answers->Clear();
        for (int ch = 0; ch < 3; ++ch)
            window.m_docRun.presets[1][ch][0].resolution = c.before[ch];
        window.SyncPresetResolutions(c.chosen, 2);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(window.m_docRun.presets[1][ch][0].resolution, c.after[ch]) << ch;
        if (c.box) {
            ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
            // rfind from position 0 can match only at the start, so the rest of the message is
            // left free.
            EXPECT_EQ(m_answers->MessageTexts()[0].rfind(c.box, 0), 0u) << m_answers->MessageTexts()[0];
        } else {
            EXPECT_TRUE(m_answers->MessageTexts().empty());
        }
    }
}

// Model 12 moves the indices up by three (1 to 4, 2 to 5, 0 to 3) and model 8 moves them back (4
// to 1). Presets, level presets and the conditions stored in points have to shift together.
TEST_F(MainWindowTest, ResolutionsAdaptToTheCameraFamilyIncludingThePoints)
{
    TevokDlg& window = Start({0});
    window.m_docRun.presets[0][0][0].resolution = 1;
    window.m_docRun.levelPresets[2][2][2].resolution = 2;
    {
        CPointInfo point;
        CObCondition condition;
        condition.resolution = 0;
        point.conditions.Add(condition);
        auto lists = window.m_docRun.Lists();
        lists->points.Add(point);
    }
    window.m_camera.m_state.cameraModel = 12;
    window.AdaptResolutionsToCamera();
    EXPECT_EQ(window.m_docRun.presets[0][0][0].resolution, 4);
    EXPECT_EQ(window.m_docRun.levelPresets[2][2][2].resolution, 5);
    {
        auto lists = window.m_docRun.Lists();
        EXPECT_EQ(lists->points[0].conditions[0].resolution, 3);
    }
    window.m_camera.m_state.cameraModel = 8;
    window.AdaptResolutionsToCamera();
    EXPECT_EQ(window.m_docRun.presets[0][0][0].resolution, 1);
}

// Objective and filter count from 1, the table from 0, so {3, 2} lands in presets[2][1]. {4, 1}
// and {2, 9} would index past the end and {0, 2} before the start, so they must be dropped. Gain 7
// marks what was written.
TEST_F(MainWindowTest, PointPresetsSkipConditionsOutsideTheTable)
{
    TevokDlg& window = Start({0});
    const CObCondition levelBefore = window.m_docRun.levelPresets[0][0][0];
    {
        CPointInfo point;
        for (auto [objective, filter] : {std::pair{4, 1}, std::pair{0, 2}, std::pair{2, 9}, std::pair{3, 2}}) {
            CObCondition condition;
            condition.objective = objective;
            condition.filter = filter;
            condition.gain = 7;
            point.conditions.Add(condition);
        }
        auto lists = window.m_docRun.Lists();
        lists->points.Add(point);
    }
    window.LoadPointPresets(0);
    EXPECT_EQ(window.m_docRun.presets[2][1][0].gain, 7) << "the one condition within the table";
    EXPECT_NE(window.m_docRun.presets[0][0][0].gain, 7);
    EXPECT_EQ(window.m_docRun.levelPresets[0][0][0].gain, levelBefore.gain) << "nothing written past the table";
    window.LoadPointPresets(5); // no such point: nothing happens
}

// Argument 0 addresses second index 1 of the presets, for all three objectives.
TEST_F(MainWindowTest, ManualExposureIsForcedQuietlyUnderSimulation)
{
    TevokDlg& window = Start({1});
    for (int o = 0; o < 3; ++o)
        window.m_docRun.presets[o][1][0].exposureMode = ExposureAuto;
    window.ForceManualExposure(0);
    for (int o = 0; o < 3; ++o)
        EXPECT_EQ(window.m_docRun.presets[o][1][0].exposureMode, ExposureManual) << o;
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

// m_state holds what the last GetMicroscopeData fetched, so it is read again after each switch
// before the lamp is checked.
TEST_F(MainWindowTest, LightsFollowTheObservationMode)
{
    TevokDlg& window = Start({1});
    window.m_microscope.GetMicroscopeData(TRUE);
    ASSERT_EQ(window.m_microscope.m_state.observationMode.load(), 1) << "phase contrast: the transmitted lamp";
    window.TurnLightOff();
    window.m_microscope.GetMicroscopeData(TRUE);
    EXPECT_EQ(window.m_microscope.m_state.lampOn.load(), 0);
    window.TurnLightOn();
    window.m_microscope.GetMicroscopeData(TRUE);
    EXPECT_EQ(window.m_microscope.m_state.lampOn.load(), 1);
}

} // namespace
} // namespace mainwndtest
