// Pictures of the panel to look at (written under the build's screenshots folder): the Channels
// view, the Points view with four slot colours, one pane enlarged at 200 % with the scale bar, ROIs
// and a clipping, and a running experiment before its first round.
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
    V().m_channelsSwitches.fl1 = V().m_channelsSwitches.fl2 = true;
    V().CheckItem(IDC_FL1_C, true);
    V().CheckItem(IDC_FL2_C, true);
    V().m_dirty = true;
    V().m_loadedStart = 0;
    V().UpdateDisplay(-1);
    ASSERT_NE(V().GetPaneImage(3), nullptr);
    Save(V().m_hWnd, "viewer_channels");
}
