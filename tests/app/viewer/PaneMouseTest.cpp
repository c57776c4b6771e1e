// Synthetic drags on the enlarged pane at 400 %: drawing, moving and resizing ROIs, the clipping,
// the mode buttons and the pan.
#include "ViewerFixture.h"

#include "ViewerRois.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace viewertest;

namespace {

// Opens an experiment with pane 1, which shows channel 2, enlarged at 400 %. The helpers take
// image coordinates and turn them into mouse messages to the panel, so the tests can state their
// ROIs in image pixels.
class PaneMouse : public testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name becomes the experiment's name, so the tests do not share one.
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        spec.rounds = 2;
        BuildExperiment(doc, spec);
        host.Open(&doc);
        CImageViewerDlg& v = *host.viewer;
        v.m_enlargedPane = 1;
        v.m_enlargedChannel = 2;
        v.RefreshLayout(true);
        // The zoom list goes up in steps of 5 %, so the index of 400 % is its distance from the
        // start of the list divided by 5.
        v.m_zoomIndex = (400 - viewer_zoom::ListStart(0, true)) / 5;
        v.ApplyZoomIndex();
        v.UpdateDisplay(-1);
        // The drags and the pan below depend on a zoom above fit and on an image of known size, so
        // the set-up stops here if either is missing.
        ASSERT_GT(v.m_relativeZoom, 100);
        ASSERT_NE(v.PaneImage(5), nullptr);
        ASSERT_EQ(v.PaneImageSize(5), CSize(kWidth, kHeight));
    }
    // The panel's client point over the enlarged pane that stands for image point p.
    CPoint At(CPoint p)
    {
        // The inverse of PaneToImage is found by search: each axis is scanned until the viewer's
        // own mapping yields the wanted coordinate. The helper thus follows the current zoom and
        // scroll without repeating their arithmetic. Several pane pixels share one image pixel at
        // this zoom, and the first is taken.
        CImageViewerDlg& v = *host.viewer;
        CRect pane;
        v.GetDlgItem(IDC_PANE_LARGE)->GetWindowRect(pane);
        v.ScreenToClient(pane);
        CPoint found(-1, -1);
        for (int x = 0; x <= viewer_zoom::kLargeWidth && found.x < 0; ++x)
            if (v.PaneToImage(5, CSize(kWidth, kHeight), CPoint(x, 0)).x == p.x)
                found.x = x;
        for (int y = 0; y <= viewer_zoom::kLargeHeight && found.y < 0; ++y)
            if (v.PaneToImage(5, CSize(kWidth, kHeight), CPoint(0, y)).y == p.y)
                found.y = y;
        // A coordinate that no pane pixel maps to leaves -1, and the test fails here instead of
        // sending the mouse to a wrong place. Points outside the image are allowed as long as the
        // pane still maps to them.
        EXPECT_GE(found.x, 0) << p.x;
        EXPECT_GE(found.y, 0) << p.y;
        return pane.TopLeft() + found;
    }
    void Drag(CPoint from, CPoint to)
    {
        CImageViewerDlg& v = *host.viewer;
        // Both ends are worked out before the press, so nothing that the drag changes can shift
        // its target. SendMessage returns only after the handler has run, so the result can be
        // read straight afterwards.
        const CPoint a = At(from), b = At(to);
        v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
        v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
        v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    }
    std::vector<CObROI> Rois()
    {
        // The ROIs are copied out, so the handle from Lists() is released on return and is not
        // held while a test sends further messages.
        auto lists = doc.Lists();
        std::vector<CObROI> out;
        for (int i = 0; i < lists->points[0].rois[0].GetSize(); ++i)
            out.push_back(lists->points[0].rois[0][i]);
        return out;
    }
    static CObROI Rect(int l, int t, int r, int b)
    {
        CObROI roi;
        roi.left = l;
        roi.top = t;
        roi.right = r;
        roi.bottom = b;
        return roi;
    }
    void Press(int id) { host.viewer->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    ExperimentSpec spec;
    // Declared before the host, so the document is destroyed after the viewer that was opened on
    // it.
    CExperimentDoc doc;
    ViewerHost host;
};

TEST_F(PaneMouse, DrawMoveAndResizeRois)
{
    // Clears what opening the viewer has sent, so that the front message below is the one from
    // this drag.
    host.services.Clear();
    Drag({10, 4}, {29, 44});
    EXPECT_TRUE(Rois().empty()) << "19 x 40 makes no ROI";
    EXPECT_EQ(host.services.Messages().front().args, (std::vector<long long>{WM_SELECT_POINT, 0, 1}));

    // Exactly 20 x 20, the smallest ROI that is accepted; the drag above failed by one pixel in
    // width alone.
    Drag({10, 4}, {30, 24});
    ASSERT_EQ(Rois(), (std::vector<CObROI>{Rect(10, 4, 30, 24)}));
    {
        auto lists = doc.Lists();
        EXPECT_EQ(lists->points[0].currentRoi[0], 0);
        // Larger, so that its inside lies beyond the edges' reach.
        lists->points[0].rois[0][0] = Rect(10, 4, 50, 44);
    }
    EXPECT_FALSE(host.viewer->m_roiSelected) << "drawing does not select";
    // A drag without distance is a click. The point (30, 24) is the centre of the enlarged ROI,
    // far from its edges, so the press selects it and does not start a resize.
    Drag({30, 24}, {30, 24});
    EXPECT_TRUE(host.viewer->m_roiSelected) << "a press inside selects";

    // Moved against the left and top borders: it stops there, whole.
    Drag({30, 24}, {0, 0});
    // The drag asks for a shift of (-30, -24), which would put the corner at (-20, -20). It is
    // held at (0, 0) and the size stays 40 x 40.
    EXPECT_EQ(Rois(), (std::vector<CObROI>{Rect(0, 0, 40, 40)}));
    // The shift of (43, 27) would end at (83, 67). The ROI stops at 64 and 48, which puts its left
    // and top at 64 - 40 = 24 and 48 - 40 = 8.
    Drag({20, 20}, {63, 47});
    EXPECT_EQ(Rois(), (std::vector<CObROI>{Rect(24, 8, 64, 48)})) << "and at the right and bottom";

    // The left edge dragged past the right one stops 20 pixels before it; the right edge likewise.
    {
        auto lists = doc.Lists();
        lists->points[0].rois[0][0] = Rect(10, 5, 50, 45);
    }
    // The press is on the left edge at half height, so only that edge moves. It stops at 50 - 20 =
    // 30.
    Drag({10, 25}, {60, 25});
    EXPECT_EQ(Rois(), (std::vector<CObROI>{Rect(30, 5, 50, 45)}));
    // The left edge is now at 30, so the right one may not go below 30 + 20 = 50. It is there
    // already, and nothing changes.
    Drag({50, 25}, {12, 25});
    EXPECT_EQ(Rois(), (std::vector<CObROI>{Rect(30, 5, 50, 45)}));
    Drag({50, 45}, {70, 70});
    EXPECT_EQ(Rois(), (std::vector<CObROI>{Rect(30, 5, 64, 48)})) << "a corner stops at the image";

    // A press beside every ROI ends the selection; a second drawn ROI is appended and current.
    Drag({2, 40}, {2, 40});
    EXPECT_FALSE(host.viewer->m_roiSelected);
    Drag({0, 0}, {25, 25});
    ASSERT_EQ(Rois().size(), 2u);
    // The drawn ROI has index 1, the last in the list, and has become the current one.
    auto lists = doc.Lists();
    EXPECT_EQ(lists->points[0].currentRoi[0], 1);
}

TEST_F(PaneMouse, ClippingDrawnThenModeButtonsClearIt)
{
    Press(IDC_MODE_CLIPPING);
    ASSERT_TRUE(host.viewer->m_clippingMode);
    Drag({5, 5}, {40, 35});
    {
        auto lists = doc.Lists();
        // The rectangle goes into the point's clipping, with its own flag, and not into its list
        // of ROIs.
        EXPECT_EQ(lists->points[0].clip[0], 1);
        EXPECT_EQ(lists->points[0].clipRect[0], Rect(5, 5, 40, 35));
    }
    // A press beside it only deselects; a drag there draws nothing.
    host.viewer->m_roiSelected = false;
    Drag({55, 44}, {60, 47});
    {
        auto lists = doc.Lists();
        EXPECT_EQ(lists->points[0].clipRect[0], Rect(5, 5, 40, 35));
    }
    // The button is a toggle. The first press here leaves the mode, the second enters it again so
    // that leaving can be checked with a freshly drawn rectangle.
    Press(IDC_MODE_CLIPPING);
    EXPECT_FALSE(host.viewer->m_clippingMode);
    Press(IDC_MODE_CLIPPING);
    Drag({5, 5}, {40, 35});
    Press(IDC_MODE_CLIPPING);
    auto lists = doc.Lists();
    // The rectangle was drawn for index 0, but leaving the mode must leave the flag clear at all
    // three indexes.
    for (int ob = 0; ob < 3; ++ob)
        EXPECT_EQ(lists->points[0].clip[ob], 0) << ob;
}

TEST_F(PaneMouse, PanOnlyInPanModeAboveFit)
{
    CImageViewerDlg& v = *host.viewer;
    Drag({30, 20}, {40, 30});
    EXPECT_EQ(v.m_scrollH, 0) << "no pan outside pan mode";

    Press(IDC_MODE_SCROLL);
    ASSERT_TRUE(v.m_panMode);
    // With no ROI selected, the drag that follows is taken as a pan and not as a move of an ROI.
    v.m_roiSelected = false;
    const CPoint grab = At({32, 24});
    const CPoint to = grab + CPoint(-90, -60);
    v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_NE(v.m_scrollH, 0);
    EXPECT_NE(v.m_scrollV, 0);
    CRect pane;
    v.GetDlgItem(IDC_PANE_LARGE)->GetWindowRect(pane);
    v.ScreenToClient(pane);
    // A correct pan keeps the grabbed image point under the pointer, so the release position must
    // map back to about (32, 24). One pixel is allowed for rounding.
    const CPoint under = v.PaneToImage(5, CSize(kWidth, kHeight), to - pane.TopLeft());
    EXPECT_NEAR(under.x, 32, 1);
    EXPECT_NEAR(under.y, 24, 1);

    // At fit nothing pans.
    v.m_relativeZoom = 100;
    // The scroll is reset together with the zoom, so any value other than 0 below would come from
    // this drag.
    v.m_scrollH = v.m_scrollV = 0;
    v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(v.m_scrollH, 0);
    EXPECT_EQ(v.m_scrollV, 0);

    // The scroll bars move by lines and pages.
    v.m_relativeZoom = 400;
    auto* bar = static_cast<CScrollBar*>(v.GetDlgItem(IDC_SCROLL_H));
    // Windows passes the handle of a scroll bar control in lParam, and the messages do the same so
    // that the viewer can tell which bar moved.
    v.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(bar->m_hWnd));
    v.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), reinterpret_cast<LPARAM>(bar->m_hWnd));
    // Starting from 0, one page to the right and one line back end at 9. The bar's own position
    // has to agree with the viewer's scroll value.
    EXPECT_EQ(v.m_scrollH, 9);
    EXPECT_EQ(bar->GetScrollPos(), 9);
}

TEST_F(PaneMouse, RightClickSelectsAndOffersDelete)
{
    Drag({10, 4}, {40, 34});
    // Cleared so that the selection checked at the end can only come from the right click.
    host.viewer->m_roiSelected = false;
    std::vector<std::string> offered;
    // Takes the place of the popup menu: it notes the texts offered and returns 0, which chooses
    // nothing, so the ROI is not deleted.
    ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) -> UINT {
        for (const auto& item : items)
            offered.push_back(item.text);
        return 0;
    });
    const CPoint inside = At({20, 20});
    host.viewer->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(inside.x, inside.y));
    // The chooser refers to the local list of texts, so it has to be removed before that list goes
    // out of scope.
    ui::SetPopupMenuChooser(nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"&Delete"}));
    EXPECT_TRUE(host.viewer->m_roiSelected);
    EXPECT_EQ(host.viewer->m_roiPane, 5);
}

// Real input on the pane's own window reaches the panel; a picture of the panned pane to look at.
TEST_F(PaneMouse, InputOnThePaneWindowIsThePanels)
{
    CImageViewerDlg& v = *host.viewer;
    {
        auto lists = doc.Lists();
        // The ROI is put straight into the lists, so the presses below are the first mouse input
        // of the test.
        lists->points[0].rois[0].Add(Rect(10, 6, 40, 30));
        lists->points[0].currentRoi[0] = 0;
    }
    host.services.Clear();
    CRect pane;
    v.GetDlgItem(IDC_PANE_LARGE)->GetWindowRect(pane);
    v.ScreenToClient(pane);
    // At gives a point in the panel's client area, whereas the input below goes to the pane's own
    // window, hence the subtraction of the pane's corner.
    const CPoint inside = At({25, 18}) - pane.TopLeft();
    ui::test::MouseDown(v.m_panes[4].m_hWnd, inside);
    ui::test::MouseUp(v.m_panes[4].m_hWnd, inside);
    ui::test::Flush();
    ASSERT_FALSE(host.services.Messages().empty());
    EXPECT_EQ(host.services.Messages().front().args, (std::vector<long long>{WM_SELECT_POINT, 0, 1}));
    EXPECT_TRUE(v.m_roiSelected);
    // The release also arrived through the pane's window; otherwise the viewer would still think
    // the button was held.
    EXPECT_FALSE(v.m_buttonHeld);

    v.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MODE_SCROLL, BN_CLICKED), 0);
    const CPoint grab = At({20, 20});
    v.m_roiSelected = false;
    v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    v.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x + 120, grab.y + 80));
    v.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(grab.x + 120, grab.y + 80));
    EXPECT_NE(v.m_scrollH, 0);
    {
        auto lists = doc.Lists();
        lists->points[0].clipSelected[0] = 0;
    }
    // Selected again for the picture, since the pan above was made with the selection off.
    v.m_roiSelected = true;
    v.RedrawPanes(5, true);
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(v.m_hWnd);
    std::filesystem::create_directories(VIEWER_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(VIEWER_SCREENSHOT_DIR) + "/viewer_large_pane_panned.png"));
}

} // namespace
