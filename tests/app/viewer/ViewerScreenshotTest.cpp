// Pictures of the panel to look at (written under the build's screenshots folder): the Channels
// view, the Points view with four slot colours, one pane enlarged at 200 % with the scale bar, ROIs
// and a clipping, and a running experiment before its first round.
#include "ViewerFixture.h"

#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include "imaging/CxImage.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace viewertest;

namespace {

// Puts the panel into a few typical states and saves a picture of each for a person to look at.
// The checks beside the pictures make sure that the state was really reached, so that a picture
// does not show something else unnoticed. Only the running experiment is also judged by its
// pixels, through the colour of the text in two panes. Saving first lets pending window messages
// run, then grabs the window and creates the folder if it is not there yet.
void Save(HWND hwnd, const std::string& name)
{
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(hwnd);
    // Ends only this helper when nothing was grabbed; the calling test goes on and is still
    // reported as failed.
    ASSERT_FALSE(shot.IsNull());
    std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/" + name + ".png"));
}

class ViewerScreenshot : public testing::Test {
protected:
    CImageViewerDlg& V() { return *host.viewer; }
    ViewerHost host;
    CExperimentDoc doc;
};

} // namespace

TEST_F(ViewerScreenshot, ChannelsView)
{
    BuildExperiment(doc, {"shot_channels", 1, 3});
    host.Open(&doc);
    // Setting the members does not touch the buttons, so both are set to make the picture
    // consistent.
    V().m_channelsSwitches.fl1 = V().m_channelsSwitches.fl2 = true;
    V().CheckItem(IDC_FL1_C, true);
    V().CheckItem(IDC_FL2_C, true);
    V().m_dirty = true;
    V().m_loadedStart = 0;
    V().UpdateDisplay(-1);
    // The combined pane has an image only while one of its channels is on.
    ASSERT_NE(V().GetPaneImage(3), nullptr);
    Save(V().m_hWnd, "viewer_channels");
}

TEST_F(ViewerScreenshot, PointsViewWithFourSlotColours)
{
    BuildExperiment(doc, {"shot_points", 4, 2});
    host.Open(&doc);
    V().SwitchToPointsView();
    // The remembered switches are set rather than the current ones; the refresh carries them into
    // the four panes.
    V().m_pointsRemembered.ph = V().m_pointsRemembered.fl1 = true;
    V().m_dirty = true;
    V().m_loadedStart = 0;
    V().UpdateDisplay(-1);
    for (int pane = 0; pane < 4; ++pane) {
        ASSERT_NE(V().GetPaneImage(pane), nullptr) << pane;
        EXPECT_EQ(V().GetPaneImage(pane)->GetBpp(), 24u) << "Ph and FL1 mixed";
        EXPECT_TRUE(V().IsShown(IDC_POINT_BUTTON0 + pane));
    }
    Save(V().m_hWnd, "viewer_points");
}

TEST_F(ViewerScreenshot, EnlargedPaneAt200PercentWithScaleRoisAndClipping)
{
    BuildExperiment(doc, {"shot_enlarged", 1, 2});
    {
        // The regions are in the document before the viewer opens and are drawn with its first
        // picture.
        auto lists = doc.Lists();
        CPointInfo& p = lists->points[0];
        CObROI a, b;
        a.left = 10, a.top = 10, a.right = 30, a.bottom = 26;
        b.left = 36, b.top = 20, b.right = 56, b.bottom = 40;
        p.rois[0].Add(a);
        p.rois[0].Add(b);
        // The index counts from 0, so 1 makes the second region, b, the current one.
        p.currentRoi[0] = 1;
        p.clip[0] = 1;
        p.clipSelected[0] = 1;
        // The clipping from 4, 4 to 60, 44 encloses both regions, so their outlines stay visible
        // inside it.
        p.clipRect[0].left = 4, p.clipRect[0].top = 4, p.clipRect[0].right = 60, p.clipRect[0].bottom = 44;
        doc.lastRatioRequest.point = 1;
        doc.lastRatioRequest.objective = 1;
        doc.lastRatioRequest.roi = 1;
    }
    host.Open(&doc);
    V().m_enlargedPane = 1;
    V().m_enlargedChannel = 2;
    V().RefreshLayout(true);
    // 200 % in the enlarged list of 800 x 600 images.
    V().m_zoomIndex = (200 - viewer_zoom::ListStart(0, true)) / 5;
    // The index counts steps of 5 % from the start of the list: if that were 40 %, 200 % would be
    // index 32.
    V().ApplyZoomIndex();
    // Offsets 0 to 3 belong to the four panes and 4 to the enlarged one.
    V().CheckItem(IDC_TOOL_SCALE + 4, true);
    V().UpdateDisplay(-1);
    // The relative zoom is a percentage of the fit, in whole numbers: with a fit of 80 %, 200 %
    // would give 250.
    EXPECT_EQ(V().m_relativeZoom, 200 * 100 / viewer_zoom::FitPercent(0, true));
    EXPECT_TRUE(V().IsShown(IDC_PANE_LARGE));
    EXPECT_TRUE(V().IsShown(IDC_SCROLL_H));
    Save(V().m_hWnd, "viewer_enlarged");
}

TEST_F(ViewerScreenshot, RunningExperimentBeforeItsFirstRound)
{
    ExperimentSpec spec{"shot_running", 1, 1};
    // The round is listed but has no frames, as while the first one is still being taken.
    spec.framesFor = 0;
    BuildExperiment(doc, spec);
    doc.statusRunning = 1;
    host.Open(&doc, kModeInProcess);
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_TRUE(V().GetPaneOverlay(pane).capturing) << pane;
    // The combined pane is made from the others and captures nothing itself.
    EXPECT_FALSE(V().GetPaneOverlay(3).capturing);
    Save(V().m_hWnd, "viewer_running");
    // The capturing panes read yellow text; the combined pane white.
    const ui::test::Picture pane0 = ui::test::Grab(V().m_panes[0].m_hWnd);
    const ui::test::Picture pane3 = ui::test::Grab(V().m_panes[3].m_hWnd);
    // One pixel of exactly this colour is enough; it stops at the first match.
    auto has = [](const ui::test::Picture& p, COLORREF c) {
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x)
                if (p.Pixel(x, y) == c)
                    return true;
        return false;
    };
    // Each pane is checked for its own colour and against the other's, so that swapped colours
    // fail as well.
    EXPECT_TRUE(has(pane0, RGB(255, 255, 0)));
    EXPECT_FALSE(has(pane0, RGB(255, 255, 255)));
    EXPECT_TRUE(has(pane3, RGB(255, 255, 255)));
    EXPECT_FALSE(has(pane3, RGB(255, 255, 0)));
}
