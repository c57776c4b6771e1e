// What a pane paints: the enlarged pane's content, an image smaller than its nominal frame centred
// at its true scale with its ROIs on it, and the texts of a pane without image.
#include "ViewerFixture.h"

#include "Settings.h"
#include "res/ViewerResourceIds.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace viewertest;

namespace {

int Grey(COLORREF c) { return GetRValue(c); }

class ImagePane : public testing::Test {
protected:
    CImageViewerDlg& V() { return *host.viewer; }
    ViewerHost host;
    CExperimentDoc doc;
};

} // namespace

TEST_F(ImagePane, TheLargePaneShowsTheEnlargedPanesContent)
{
    BuildExperiment(doc, {"pane_enlarged", 1, 1});
    host.Open(&doc);
    // 64 x 48 in the 800 x 600 frame of the enlarged pane at fit: s = 0.795, drawn 51 x 38 at (293, 219).
    const POINT centre{293 + 25, 219 + 19};
    struct Case {
        int pane;
        int channel;
    };
    for (const Case c : {Case{2, 3}, Case{1, 2}}) {
        SCOPED_TRACE(c.pane);
        V().m_enlargedPane = c.pane;
        V().m_enlargedChannel = c.pane + 1;
        V().RefreshLayout(true);
        V().UpdateDisplay(-1);
        ui::test::Flush();
        const ui::test::Picture shot = ui::test::Grab(V().m_panes[4].m_hWnd);
        ASSERT_FALSE(shot.IsNull());
        const int want = Sample(0, c.channel, 1, 32, 24) >> 4;
        // Within a pixel of the centre: the FL1 disc is steep there, FL2 near 51 and FL1 near 176.
        EXPECT_NEAR(Grey(shot.Pixel(centre.x, centre.y)), want, 20);
    }
}

TEST_F(ImagePane, ASmallerImageIsCentredAtItsScaleWithItsRois)
{
    BuildExperiment(doc, {"pane_cropped", 1, 1});
    {
        auto lists = doc.Lists();
        CObROI whole;
        whole.right = kWidth;
        whole.bottom = kHeight;
        lists->points[0].rois[0].Add(whole);
    }
    host.Open(&doc);
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(V().m_panes[0].m_hWnd);
    ASSERT_FALSE(shot.IsNull());
    // s = 304 / 800: the image starts at rint(s x 368) = 140, and so does the ROI around it.
    const COLORREF roi = g_settings->ROI_COL;
    EXPECT_EQ(shot.Pixel(140, 114), roi);
    EXPECT_NE(shot.Pixel(145, 114), roi);
    EXPECT_EQ(shot.Pixel(120, 114), RGB(0, 0, 0)) << "left of the image: the black of the frame";
    EXPECT_NEAR(Grey(shot.Pixel(152, 114)), Sample(0, 1, 1, 32, 24) >> 4, 8);
}

TEST_F(ImagePane, APaneWithoutImageSaysSo)
{
    BuildExperiment(doc, {"pane_empty", 1, 1, {{1, 2}}});
    host.Open(&doc);
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(V().m_panes[2].m_hWnd);
    int white = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            white += Grey(shot.Pixel(x, y)) > 200 && GetGValue(shot.Pixel(x, y)) > 200;
    EXPECT_GT(white, 10) << "\"No image\" in white";
}
