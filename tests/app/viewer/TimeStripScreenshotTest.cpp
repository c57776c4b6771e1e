// Pictures of the time strip to look at (under the build's screenshots folder): marks with a
// stimulation on a marked round, the cursor in both halves, the open and the closed A-B loop, and a
// calculated ROI with its curves.
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace viewertest;

namespace {

void Save(HWND hwnd, const std::string& name)
{
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(hwnd);
    ASSERT_FALSE(shot.IsNull());
    std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/" + name + ".png"));
}

TEST(TimeStripScreenshot, MarksStimulationCursorAndLoop)
{
    ExperimentSpec spec{"shot_strip", 1, 30};
    spec.framesFor = 30;
    CExperimentDoc doc;
    BuildExperiment(doc, spec);
    {
        auto lists = doc.Lists();
        for (int round : {5, 12, 20}) {
            CMarkInfo m;
            m.round = round;
            m.comment = "mark";
            lists->marks.Add(m);
        }
        CObROI roi;
        roi.left = 14, roi.top = 12, roi.right = 40, roi.bottom = 36;
        lists->points[0].rois[0].Add(roi);
        lists->points[0].currentRoi[0] = 0;
    }
    ViewerHost host;
    host.Open(&doc);
    CImageViewerDlg& v = *host.viewer;
    v.m_channelsSwitches.fl1 = v.m_channelsSwitches.fl2 = true;
    v.CheckItem(IDC_FL1_C, true);
    v.CheckItem(IDC_FL2_C, true);
    v.SendMessage(WM_TEVOK_GOTO_TIME, 11, 0);
    v.ToggleStimulationMark(); // on the round of the second mark
    v.SendMessage(WM_TEVOK_GOTO_TIME, 3, 0);
    ASSERT_EQ(v.m_markTables.stimulations.size(), 1u);
    EXPECT_FALSE(v.m_markTables.marks[1].upper) << "the stimulation takes the mark's upper place";
    Save(v.m_hWnd, "viewer_strip_left_cursor");

    v.SendMessage(WM_TEVOK_GOTO_TIME, 10, 0);
    v.m_playback->PlaySegment();
    v.m_playback->TogglePlayback(FALSE);
    Save(v.m_hWnd, "viewer_strip_open_loop");

    v.SendMessage(WM_TEVOK_GOTO_TIME, 20, 0);
    EXPECT_EQ(v.m_currentRound, 10) << "go-to-time is ignored while the loop plays";
    v.m_currentRound = 14; // where four ticks would have brought it
    v.m_playback->PlaySegment();
    v.m_playback->TogglePlayback(TRUE);
    ASSERT_TRUE(v.m_rangeMarkers[0]);
    Save(v.m_hWnd, "viewer_strip_closed_loop");

    v.m_playback->StopPlayback();
    v.SendMessage(WM_TEVOK_GOTO_TIME, 25, 0);
    CWnd* calculate = v.GetDlgItem(IDC_CALCULATE);
    v.UpdateCalculateButton();
    ASSERT_TRUE(calculate->IsWindowEnabled());
    v.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CALCULATE, BN_CLICKED), reinterpret_cast<LPARAM>(calculate->m_hWnd));
    ASSERT_TRUE(ui::test::WaitUntil([&] { return !v.m_calculationRunning; }));
    v.m_roiSelected = true;
    v.m_roiPane = 2;
    v.UpdateDisplay(-1);
    Save(v.m_hWnd, "viewer_strip_right_cursor_calculated_roi");
}

} // namespace
