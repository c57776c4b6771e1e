/*
 * Checks which messages a window gets when its frame is dragged, and that the final rectangle
 * obeys them. For a sizing frame, the dragged rectangle goes through OnSizing, then through the
 * minimum size, and WM_SIZE reports what was applied. Windows without such a frame, and moves made
 * by the program, skip the sizing step. Open shows the window and clears its records, so the tests
 * count only what happens afterwards.
 */
#include "UiTestSupport.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace uitest;

// A resizable window that keeps its width to whole 50-pixel cells, moving the edge the user drags,
// and is never made smaller than 120 x 80.
class CellWindow : public CWnd {
public:
    std::vector<UINT> edges;
    std::vector<CSize> sizes;
    int minMaxAsked = 0;

    void OnSizing(UINT side, RECT* rect)
    {
        edges.push_back(side);
        // Adding 25 before the division rounds to the nearest cell: 333 becomes 358 / 50 = 7
        // cells, or 350.
        const int width = (rect->right - rect->left + 25) / 50 * 50;
        // The side under the pointer moves and the opposite one stays: a drag to 30..400 is 370
        // wide, snaps to 350, and left becomes 50.
        if (side == WMSZ_LEFT || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT)
            rect->left = rect->right - width;
        else
            rect->right = rect->left + width;
    }
    void OnGetMinMaxInfo(MINMAXINFO* info)
    {
        ++minMaxAsked;
        info->ptMinTrackSize = POINT{120, 80};
    }
    void OnSize(UINT, int cx, int cy) { sizes.emplace_back(cx, cy); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CellWindow, CWnd)
ON_WM_SIZING()
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
END_MESSAGE_MAP()

CRect WindowRect(const CWnd& wnd)
{
    CRect r;
    ::GetWindowRect(wnd.m_hWnd, &r);
    return r;
}

class Frames : public ::testing::Test {
protected:
    void SetUp() override { App(); }

    void Open(CellWindow& wnd, DWORD frame)
    {
        ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "cells", WS_POPUP | WS_CAPTION | frame, 100, 100, 300, 200,
                                 nullptr, 0));
        wnd.ShowWindow(SW_SHOW);
        Flush();
        // Creating and showing the window can send size messages of their own, which must not
        // count as part of the drag.
        wnd.edges.clear();
        wnd.sizes.clear();
    }
};

TEST_F(Frames, ADragGoesThroughTheHandlersRectangleAndItsLimits)
{
    // Each window starts at (100, 100, 400, 300), and the sides that differ from this tell which
    // edge is expected. A height of 30 is raised to 80 on the dragged side: bottom 180 or top 220.
    const struct {
        const char* name;
        RECT dragged;
        UINT edge;
        CRect result;
    } cases[] = {
        {"right edge, snapped", {100, 100, 433, 300}, WMSZ_RIGHT, {100, 100, 450, 300}},
        {"left edge, snapped, right edge stays", {30, 100, 400, 300}, WMSZ_LEFT, {50, 100, 400, 300}},
        {"top left corner", {180, 40, 400, 300}, WMSZ_TOPLEFT, {200, 40, 400, 300}},
        {"bottom edge only", {100, 100, 400, 360}, WMSZ_BOTTOM, {100, 100, 400, 360}},
        {"below the minimum: the top edge stays", {100, 100, 400, 130}, WMSZ_BOTTOM, {100, 100, 400, 180}},
        {"below the minimum from the top: the bottom stays", {100, 270, 400, 300}, WMSZ_TOP, {100, 220, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellWindow wnd;
        Open(wnd, WS_THICKFRAME);
        ui::test::DragFrame(wnd.m_hWnd, c.dragged);
        ASSERT_EQ(wnd.edges.size(), 1u);
        EXPECT_EQ(wnd.edges[0], c.edge);
        EXPECT_GE(wnd.minMaxAsked, 1);
        EXPECT_EQ(WindowRect(wnd), c.result);
        ASSERT_FALSE(wnd.sizes.empty());
        EXPECT_EQ(wnd.sizes.back(), c.result.Size()) << "WM_SIZE tells the applied size";
        wnd.DestroyWindow();
    }
}

TEST_F(Frames, AWindowWithoutASizingFrameIsToldItsNewSizeOnly)
{
    CellWindow wnd;
    Open(wnd, 0);
    // Without WS_THICKFRAME the width of 333 is applied as it is, not snapped to 350.
    ui::test::DragFrame(wnd.m_hWnd, RECT{100, 100, 433, 250});
    EXPECT_TRUE(wnd.edges.empty());
    EXPECT_EQ(WindowRect(wnd), CRect(100, 100, 433, 250));
    ASSERT_EQ(wnd.sizes.size(), 1u);
    EXPECT_EQ(wnd.sizes[0], CSize(333, 150));
    wnd.DestroyWindow();
}

TEST_F(Frames, PlacementsByTheProgramAreNotDrags)
{
    CellWindow wnd;
    Open(wnd, WS_THICKFRAME);
    // MoveWindow takes a width and a height, so the right side is 10 + 333 = 343 and the bottom 20
    // + 222 = 242.
    wnd.MoveWindow(10, 20, 333, 222);
    Flush();
    EXPECT_TRUE(wnd.edges.empty());
    EXPECT_EQ(WindowRect(wnd), CRect(10, 20, 343, 242));
    EXPECT_EQ(wnd.sizes, std::vector<CSize>{CSize(333, 222)});
    wnd.DestroyWindow();
}

TEST_F(Frames, FrameMetricsAddUpToTheWindowRectangle)
{
    CellWindow wnd;
    Open(wnd, WS_THICKFRAME);
    CRect client;
    wnd.GetClientRect(&client);
    const CRect window = WindowRect(wnd);
    EXPECT_EQ(window.Width(), client.Width() + 2 * ::GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(window.Height(), client.Height() + 2 * ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION));
    // Together with the first check this requires the dialog frame and the sizing frame to have
    // the same width.
    EXPECT_EQ(window.Width(), client.Width() + 2 * ::GetSystemMetrics(SM_CXDLGFRAME));
    wnd.DestroyWindow();
}

} // namespace
