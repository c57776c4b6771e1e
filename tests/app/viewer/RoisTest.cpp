// ROIs and clippings: hit tests, the nudge, the pan of a zoomed pane, Delete with its ratio-request
// fix-up, the reset of the selection and the pixel readout.
#include "ViewerFixture.h"

#include "ViewerRois.h"
#include "ViewerZoom.h"
#include "res/ResourceIds.h"
#include "res/ViewerResourceIds.h"

#include "ui/DialogService.h"

#include <gtest/gtest.h>

#include <regex>

using namespace viewertest;
using namespace viewer_rois;

namespace {

// Edges go in the order left, top, right, bottom, so the last two arguments are positions and not
// a width and height.
CObROI Rect(int l, int t, int r, int b)
{
    CObROI roi;
    roi.left = l;
    roi.top = t;
    roi.right = r;
    roi.bottom = b;
    return roi;
}

TEST(RoiGeometry, HitPartsCornersFirstAndTheEarlierRoiWins)
{
    // The reach of a corner or edge is about 10 px. x = 210 is 10 px right of the edge at 200 and
    // still hits it, while 211 misses. The reach goes inwards too, so (150, 111), 11 px below the
    // top, is the first row of that column that counts as inside.
    const CObROI r = Rect(100, 100, 200, 180);
    struct Case {
        POINT p;
        int part;
    };
    const Case cases[] = {
        {{91, 100}, kHitTopLeft}, // 9 px from the corner
        {{89, 100}, kHitNone}, // 11 px
        {{105, 104}, kHitTopLeft}, // also near the top and left edges: the corner first
        {{208, 94}, kHitTopRight}, {{96, 186}, kHitBottomLeft}, {{200, 180}, kHitBottomRight}, {{150, 92}, kHitTop},
        {{150, 189}, kHitBottom},  {{91, 140}, kHitLeft},       {{210, 140}, kHitRight},       {{211, 140}, kHitNone},
        {{150, 140}, kHitInside},  {{150, 111}, kHitInside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(HitTest(r, c.p), c.part);
    }
    // Starts at a value no lookup can return, so the checks below prove that HitTestList writes
    // the index itself: the position on a hit and -1 on a miss.
    int index = 7;
    // (25, 25) is well inside the first ROI but only 5 px from the top left corners of the other
    // two. Expecting kHitInside with index 0 shows that list order beats a corner hit on a later
    // ROI. (100, 100) lies outside the first and third, so the second answers.
    const std::vector<CObROI> rois{Rect(0, 0, 50, 50), Rect(20, 20, 120, 120), Rect(30, 30, 60, 60)};
    EXPECT_EQ(HitTestList(rois, {25, 25}, index), kHitInside);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(HitTestList(rois, {100, 100}, index), kHitInside);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(HitTestList(rois, {300, 300}, index), kHitNone);
    EXPECT_EQ(index, -1);
}

// Nudge moves the whole rectangle or leaves it untouched, and its result says which. Right and
// bottom may equal the frame size: with a width of 64, a right edge at 63 may step to 64, but one
// at 64 stays. The size never changes, so a blocked step does not squeeze the ROI.
TEST(RoiGeometry, NudgeStopsAtTheFrame)
{
    struct Case {
        const char* name;
        CObROI r;
        int dx, dy;
        bool moved;
        CObROI after;
    };
    const Case cases[] = {
        {"left at 0", Rect(0, 5, 10, 15), -1, 0, false, Rect(0, 5, 10, 15)},
        {"top at 0", Rect(3, 0, 10, 15), 0, -1, false, Rect(3, 0, 10, 15)},
        {"right reaches the width", Rect(50, 5, 63, 15), 1, 0, true, Rect(51, 5, 64, 15)},
        {"right at the width", Rect(51, 5, 64, 15), 1, 0, false, Rect(51, 5, 64, 15)},
        {"bottom at the height", Rect(5, 30, 10, 48), 0, 1, false, Rect(5, 30, 10, 48)},
        {"down", Rect(5, 30, 10, 40), 0, 1, true, Rect(5, 31, 10, 41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nudge changes its argument in place, so each row works on a copy.
        CObROI r = c.r;
        EXPECT_EQ(Nudge(r, c.dx, c.dy, 64, 48), c.moved);
        EXPECT_EQ(r, c.after);
    }
}

// A round trip: PanPositions turns a grabbed image pixel and a mouse position into scroll
// positions, ImageRect places the image for them, and PaneToImage maps the mouse back. The result
// must be the grabbed pixel, give or take one for integer rounding. The 640 x 480 image in an 800
// x 600 frame covers the case where image and frame differ in size.
TEST(RoiGeometry, PanKeepsTheGrabbedPixelUnderTheMouse)
{
    const SIZE pane{viewer_zoom::kLargeWidth, viewer_zoom::kLargeHeight};
    const SIZE frame{800, 600};
    for (SIZE image : {SIZE{800, 600}, SIZE{640, 480}}) {
        for (int zoom : {150, 400}) {
            for (POINT grabbed : {POINT{400, 300}, POINT{100, 80}, POINT{600, 420}}) {
                const POINT mouse{318, 238};
                SCOPED_TRACE(testing::Message() << image.cx << " " << zoom << "% " << grabbed.x << "," << grabbed.y);
                const POINT pos = PanPositions(zoom, pane, frame, image, grabbed, mouse);
                // Reaching the end on one axis skips the check of both axes for that combination.
                if (std::abs(pos.x) == viewer_zoom::kScrollRange || std::abs(pos.y) == viewer_zoom::kScrollRange)
                    continue; // at a scroll end the pixel cannot come under the mouse
                const RECT r = viewer_zoom::ImageRect(pane.cx, pane.cy, zoom, pos.x, pos.y);
                const POINT back = PaneToImage(r, frame, image, mouse);
                EXPECT_NEAR(back.x, grabbed.x, 1);
                EXPECT_NEAR(back.y, grabbed.y, 1);
            }
        }
    }
}

class RoiPanel : public testing::Test {
protected:
    // Takes one inner list of channel numbers per point, so the outer size is the number of
    // points. That size must be read before the list is moved into the spec. The experiment
    // carries the name of the running test, and the viewer is opened only once the document has
    // been built.
    void Open(std::vector<std::vector<int>> channels)
    {
        spec.name = testing::UnitTest::GetInstance()->current_test_info()->name();
        spec.points = static_cast<int>(channels.size());
        spec.channels = std::move(channels);
        spec.rounds = 2;
        BuildExperiment(doc, spec);
        host.Open(&doc);
    }
    // Replaces the ROIs of a point in slot 0 and sets its current index directly, without going
    // through the viewer. `point` counts from 0, whereas the panes given to Select count from 1.
    void SetRois(int point, std::vector<CObROI> rois, int current)
    {
        auto lists = doc.Lists();
        CPointInfo& info = lists->points[point];
        info.rois[0].RemoveAll();
        for (const CObROI& r : rois)
            info.rois[0].Add(r);
        info.currentRoi[0] = current;
    }
    std::vector<CObROI> Rois(int point)
    {
        auto lists = doc.Lists();
        std::vector<CObROI> out;
        for (int i = 0; i < lists->points[point].rois[0].GetSize(); ++i)
            out.push_back(lists->points[point].rois[0][i]);
        return out;
    }
    int Current(int point)
    {
        auto lists = doc.Lists();
        return lists->points[point].currentRoi[0];
    }
    // Puts the viewer in the state that a click on an ROI would leave. It does not say which ROI
    // is meant: that comes from the current index stored with the point.
    void Select(int pane = 1)
    {
        host.viewer->m_roiSelected = true;
        host.viewer->m_roiPane = pane;
    }
    std::string Readout()
    {
        CString text;
        host.viewer->m_pTimeGraph->GetDlgItem(IDC_GRAPH_READOUT)->GetWindowText(text);
        return text;
    }

    ExperimentSpec spec;
    CExperimentDoc doc;
    // Declared after the document because members are destroyed in reverse order: the host holds a
    // pointer to `doc` and has to go first.
    ViewerHost host;
};

TEST_F(RoiPanel, DeleteMovesTheCurrentIndexAndFixesTheRatioRequest)
{
    Open({{1, 2, 3}});
    ui::ScopedTestAnswerer answers;
    const CObROI a = Rect(1, 1, 10, 10), b = Rect(20, 1, 30, 10), c = Rect(40, 1, 50, 10);

    struct Case {
        const char* name;
        int current; // the ROI deleted
        int requestRoi; // 1-based ROI the request names
        int expectedCurrent;
        int expectedRequestRoi;
        std::vector<CObROI> left;
    };
    // `current` counts from 0 and `requestRoi` from 1. In the second row index 0 goes, so the
    // request for ROI 3 must follow its rectangle down to 2, while the current index stays 0 and
    // now means b. In the third row index 2 is ROI 3 itself, so the request is dropped.
    const Case cases[] = {
        {"last of three", 2, 0, 1, 0, {a, b}},
        {"the first while the request names the third", 0, 3, 0, 2, {b, c}},
        {"the one the request names", 2, 3, 1, 0, {a, b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetRois(0, {a, b, c}, k.current);
        doc.ratioRequest.Reset();
        doc.lastRatioRequest.Reset();
        if (k.requestRoi) {
            doc.ratioRequest.point = doc.lastRatioRequest.point = 1;
            doc.ratioRequest.objective = doc.lastRatioRequest.objective = 1;
            doc.ratioRequest.roi = doc.lastRatioRequest.roi = k.requestRoi;
        }
        Select();
        // The answer has to be queued before the call, because DeleteSelection asks its question
        // and acts on the reply before it returns.
        answers->ScriptButton(IDOK);
        host.viewer->DeleteSelection();
        EXPECT_EQ(Rois(0), k.left);
        EXPECT_EQ(Current(0), k.expectedCurrent);
        EXPECT_EQ(doc.ratioRequest.roi, k.expectedRequestRoi);
        EXPECT_EQ(doc.lastRatioRequest.roi, k.expectedRequestRoi);
        // When the named ROI is gone the request equals a fresh one, so its point and objective
        // are cleared along with the ROI number.
        if (k.requestRoi && !k.expectedRequestRoi) {
            EXPECT_EQ(doc.ratioRequest, CRatioRequest());
        }
        EXPECT_FALSE(host.viewer->m_roiSelected);
    }
    EXPECT_EQ(answers->MessageTexts().back(), "Delete ROI?");

    SetRois(0, {a}, 0);
    Select();
    answers->ScriptButton(IDCANCEL);
    host.viewer->DeleteSelection();
    EXPECT_EQ(Rois(0).size(), 1u) << "cancel changes nothing";
    EXPECT_TRUE(host.viewer->m_roiSelected);
    // No new Select is needed here, since the cancelled delete left the selection in place.
    // Removing the only ROI takes the current index to -1, not 0.
    answers->ScriptButton(IDOK);
    host.viewer->DeleteSelection();
    EXPECT_TRUE(Rois(0).empty());
    EXPECT_EQ(Current(0), -1);

    // Nothing selected: no question.
    const std::size_t asked = answers->MessageTexts().size();
    SetRois(0, {a}, 0);
    // The successful delete above cleared the selection and Select is not called again, so an ROI
    // that exists and is current is still not enough for a delete.
    host.viewer->DeleteSelection();
    EXPECT_EQ(answers->MessageTexts().size(), asked);
    EXPECT_EQ(Rois(0).size(), 1u);
}

TEST_F(RoiPanel, ClippingDeleteArrowsAndTheSelectionReset)
{
    Open({{1, 2, 3}});
    ui::ScopedTestAnswerer answers;
    {
        // The handle from Lists() lives only to the end of this block, so it is released before
        // the viewer is called. The later blocks do the same.
        auto lists = doc.Lists();
        CPointInfo& info = lists->points[0];
        info.clip[0] = 1;
        info.clipSelected[0] = 1;
        info.clipRect[0] = Rect(0, 10, 30, 40);
    }
    // In clipping mode the same selection flag, arrow keys and Delete act on the clipping
    // rectangle instead of the current ROI, which the question text further down confirms.
    host.viewer->m_clippingMode = true;
    Select();
    // Frame code 0 stands for 800 x 600.
    MSG key{host.viewer->m_hWnd, WM_KEYDOWN, VK_LEFT, 0, 0, {}};
    host.viewer->PreTranslateMessage(&key); // the left edge is at 0: it stays
    host.viewer->NudgeSelection(VK_RIGHT);
    host.viewer->NudgeSelection(VK_DOWN);
    {
        auto lists = doc.Lists();
        EXPECT_EQ(lists->points[0].clipRect[0], Rect(1, 11, 31, 41));
    }
    // The backup is the rectangle before the last step that moved it. Right takes (0, 10, 30, 40)
    // to (1, 10, 31, 40), and Down stores that before it moves on to (1, 11, 31, 41).
    EXPECT_EQ(host.viewer->m_nudgeBackup, Rect(1, 10, 31, 40));
    EXPECT_EQ(host.viewer->HitTestClipping({1, 11}, 0), kHitTopLeft);

    answers->ScriptButton(IDOK);
    host.viewer->DeleteSelection();
    EXPECT_EQ(answers->MessageTexts().back(), "Delete clipping?");
    EXPECT_EQ(host.viewer->HitTestClipping({1, 11}, 0), kHitNone);

    {
        auto lists = doc.Lists();
        lists->points[0].clip[0] = 1;
        lists->points[0].clipSelected[0] = 1;
        // A second slot is marked as selected as well, to show that the reset clears the marks
        // beyond slot 0.
        lists->points[0].clipSelected[2] = 1;
    }
    Select();
    host.viewer->ClearRoiSelection();
    EXPECT_FALSE(host.viewer->m_roiSelected);
    auto lists = doc.Lists();
    EXPECT_EQ(lists->points[0].clipSelected[0], 0);
    EXPECT_EQ(lists->points[0].clipSelected[2], 0);
    EXPECT_EQ(lists->points[0].clip[0], 1) << "the clipping itself stays";
}

TEST_F(RoiPanel, ReadoutsByChannelAndPastASmallRawFrame)
{
    // Points view: point 1 Ph only, point 2 FL1, point 3 FL1 and FL2.
    Open({{1}, {2}, {2, 3}});
    host.viewer->SwitchToPointsView();
    host.viewer->UpdateDisplay(-1);
    // Fills a frame with one value, so the pixel position does not matter in the checks that use
    // it. Samples are stored shifted left by 4 bits: 200 is held as 3200 and must be read out as
    // 200 again.
    auto frame = [](int w, int h, int value) {
        CImageViewerDlg::RawFrame f;
        f.width = w;
        f.height = h;
        f.samples.assign(static_cast<std::size_t>(w * h), static_cast<std::uint16_t>(value << 4));
        return f;
    };
    CImageViewerDlg& v = *host.viewer;
    // The raw frames are indexed by point from 0, while ShowPixelValues takes the pane from 1, so
    // pane 3 reads index 2. They are set after UpdateDisplay so that the update cannot replace
    // them.
    v.m_rawFl1[1] = frame(kWidth, kHeight, 200);
    v.m_rawFl1[2] = frame(kWidth, kHeight, 300);
    v.m_rawFl2[2] = frame(kWidth, kHeight, 600);
    // Ph only: an empty readout, even with a stale FL1 frame held for the slot.
    v.m_rawFl1[0] = frame(kWidth, kHeight, 999);
    v.ShowPixelValues(2, CSize(kWidth, kHeight), CPoint(5, 5));
    EXPECT_TRUE(std::regex_match(Readout(), std::regex(" [^,]*=200"))) << Readout();
    v.ShowPixelValues(1, CSize(kWidth, kHeight), CPoint(5, 5));
    EXPECT_TRUE(std::regex_match(Readout(), std::regex(" ?"))) << Readout();
    v.ShowPixelValues(3, CSize(kWidth, kHeight), CPoint(5, 5));
    EXPECT_TRUE(std::regex_match(Readout(), std::regex(" [^,]*=300, [^,]*=600, Ratio=0\\.5000"))) << Readout();
    // Flips the quotient: 300 / 600 = 0.5 becomes 600 / 300 = 2. The x of -4 lies left of the
    // frame and must still give a full readout.
    v.m_ratioDirectionPoints = 1;
    v.ShowPixelValues(3, CSize(kWidth, kHeight), CPoint(-4, 500));
    EXPECT_TRUE(std::regex_match(Readout(), std::regex(".*Ratio=2\\.0000"))) << Readout();

    // A raw FL1 frame smaller than the shown image: read at its own width, none past it.
    CImageViewerDlg::RawFrame small = frame(32, 24, 0);
    // Pixel (10, 10) in a row length of 32 is sample 330, the only one that is not 0. Using the
    // row length of the shown image would land elsewhere and miss the 77.
    small.samples[static_cast<std::size_t>(10 + 32 * 10)] = 77 << 4;
    v.m_rawFl1[2] = small;
    v.ShowPixelValues(3, CSize(kWidth, kHeight), CPoint(10, 10));
    EXPECT_TRUE(std::regex_match(Readout(), std::regex(" [^,]*=77, [^,]*=600, Ratio=.*"))) << Readout();
    // Column 40 does not exist in a frame 32 wide. Without a check on x, index 40 + 320 = 360
    // would quietly read column 8 of row 11. FL1 is left out instead, and the ratio with it, while
    // FL2 is still shown.
    v.ShowPixelValues(3, CSize(kWidth, kHeight), CPoint(40, 10));
    EXPECT_TRUE(std::regex_match(Readout(), std::regex(" [^,]*=600"))) << Readout();
}

TEST_F(RoiPanel, PaneLookups)
{
    Open({{1, 2, 3}, {2}});
    CImageViewerDlg& v = *host.viewer;
    v.SwitchToPointsView();
    int number = 0;
    // Panes count from 1 and the returned point index from 0, while `number` receives the point
    // number from 1. With two points, pane 3 is empty and gives -1.
    EXPECT_EQ(v.GetPanePoint(2, &number), 1);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(v.GetPanePoint(3), -1);
    EXPECT_EQ(v.GetPanePoint(5), -1) << "no pane enlarged";
    EXPECT_EQ(v.GetPaneFrameSize(1), CSize(800, 600));
    CRoundPoint entry;
    EXPECT_TRUE(v.GetPaneRoundPoint(2, entry));
    EXPECT_EQ(entry.images.GetSize(), 1);
    EXPECT_FALSE(v.GetPaneRoundPoint(4, entry));

    CRect pane;
    v.GetDlgItem(IDC_PANE1)->GetWindowRect(pane);
    v.ScreenToClient(pane);
    // Control IDC_PANE1 is pane number 2, because the control names count from 0. A position
    // outside the panes gives 0, which is therefore never a pane number.
    EXPECT_EQ(v.PaneFromPoint(pane.TopLeft() + CPoint(3, 3)), 2);
    EXPECT_EQ(v.PaneFromPoint(CPoint(2, 2)), 0);
    // Positions outside the pane are clamped to it on each axis: 500 comes back as 304 and -4 as
    // 0.
    EXPECT_EQ(v.ToPaneCoordinates(2, pane.TopLeft() + CPoint(500, -4)), CPoint(304, 0));
}

} // namespace
