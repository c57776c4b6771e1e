// The panel over a fixture experiment, against the recording main-window stand-in: what it shows,
// the main window's messages, keys and mode changes.
#include "ViewerFixture.h"

#include "Settings.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include "imaging/CxImage.h"

#include <gtest/gtest.h>

using namespace viewertest;

namespace {

class ViewerPanel : public testing::Test {
protected:
    CImageViewerDlg& V() { return *host.viewer; }
    ViewerHost host;
    CExperimentDoc doc;
};

} // namespace

TEST_F(ViewerPanel, ChannelsViewShowsEachChannelOfTheFirstRound)
{
    BuildExperiment(doc, {"channels", 1, 3});
    host.Open(&doc);
    EXPECT_EQ(V().m_viewMode, 1);
    EXPECT_EQ(V().m_roundCount, 3);
    EXPECT_EQ(V().m_currentRound, 0);
    for (int pane = 0; pane < 3; ++pane) {
        SCOPED_TRACE(pane);
        CxImage* image = V().GetPaneImage(pane);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), static_cast<DWORD>(kWidth));
        EXPECT_EQ(image->GetHeight(), static_cast<DWORD>(kHeight));
        // The 8-bit image is the high byte of each sample; rows are stored bottom-up.
        EXPECT_EQ(image->GetPixelIndex(5, kHeight - 1 - 7), Sample(0, pane + 1, 1, 5, 7) >> 4);
    }
    EXPECT_EQ(V().GetPaneImage(3), nullptr) << "no channel of the combined pane is switched on";
    CString text;
    V().GetDlgItemText(IDC_ROUND_NUMBER, text);
    EXPECT_EQ(std::string(text.c_str()), "1");
}
