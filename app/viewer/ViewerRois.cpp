/*
 * Computes hit tests, keyboard moves and coordinate conversions for ROIs without keeping any
 * state. Hits and moves work in image pixels, so a pane point has to pass through PaneToImage
 * before it is tested. PanPositions goes the other way and finds the scroll positions that hold an
 * image point under the mouse.
 */
#include "ViewerRois.h"

#include "ViewerZoom.h"

#include <algorithm>
#include <cmath>

namespace viewer_rois {

namespace {

int Square(int v) { return v * v; }
// Comparing squares avoids a root; the limit of 100 is a radius of 10 pixels, so an offset of (6,
// 8) still hits.
bool Near(POINT p, int x, int y) { return Square(p.x - x) + Square(p.y - y) <= kReach2; }

} // namespace

// Corners are tested before edges and edges before the inside because their reaches overlap. On a
// very small ROI the top left corner therefore wins.
int HitTest(const CObROI& r, POINT p)
{
    if (Near(p, r.left, r.top))
        return kHitTopLeft;
    if (Near(p, r.right, r.top))
        return kHitTopRight;
    if (Near(p, r.left, r.bottom))
        return kHitBottomLeft;
    if (Near(p, r.right, r.bottom))
        return kHitBottomRight;
    if (p.x >= r.left && p.x <= r.right) {
        if (Square(p.y - r.top) <= kReach2)
            return kHitTop;
        if (Square(p.y - r.bottom) <= kReach2)
            return kHitBottom;
    }
    if (p.y >= r.top && p.y <= r.bottom) {
        if (Square(p.x - r.left) <= kReach2)
            return kHitLeft;
        if (Square(p.x - r.right) <= kReach2)
            return kHitRight;
    }
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
        return kHitInside;
    return kHitNone;
}

int HitTestList(const std::vector<CObROI>& rois, POINT p, int& index)
{
    for (std::size_t i = 0; i < rois.size(); ++i) {
        const int part = HitTest(rois[i], p);
        if (part != kHitNone) {
            index = static_cast<int>(i);
            return part;
        }
    }
    index = -1;
    return kHitNone;
}

bool Nudge(CObROI& r, int dx, int dy, int frameWidth, int frameHeight)
{
    // The inner max turns the room left into 0 when the ROI already lies past the border, so it is
    // not pulled back. With right at 795 in a frame of 800, a dx of 10 becomes 5.
    if (dx < 0)
        dx = std::max(dx, -std::max(r.left, 0));
    else if (dx > 0)
        dx = std::min(dx, std::max(frameWidth - r.right, 0));
    if (dy < 0)
        dy = std::max(dy, -std::max(r.top, 0));
    else if (dy > 0)
        dy = std::min(dy, std::max(frameHeight - r.bottom, 0));
    if (dx == 0 && dy == 0)
        return false;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return true;
}

SIZE FrameSize(int code)
{
    switch (code) {
    case 2: return {1600, 1200};
    case 5: return {1280, 960};
    case 3:
    case 4: return {640, 480};
    default: return {800, 600};
    }
}

POINT PaneToImage(const RECT& imageRect, SIZE frame, SIZE image, POINT pane)
{
    if (frame.cx <= 0)
        return {0, 0};
    // The width alone gives the scale for both axes. For a 400 wide rectangle at 0, an 800 frame
    // and a 640 image, pane x 200 becomes 400, less the margin of 80, so 320. The result is not
    // clamped to the image.
    const double s = static_cast<double>(imageRect.right - imageRect.left) / frame.cx;
    if (s <= 0)
        return {0, 0};
    POINT p;
    p.x = static_cast<LONG>(std::lround((pane.x - imageRect.left) / s)) - (frame.cx - image.cx) / 2;
    p.y = static_cast<LONG>(std::lround((pane.y - imageRect.top) / s)) - (frame.cy - image.cy) / 2;
    return p;
}

POINT PanPositions(int relativeZoom, SIZE pane, SIZE frame, SIZE image, POINT grabbed, POINT mouse)
{
    const double z = relativeZoom / 100.0;
    const double f = static_cast<double>(pane.cx * relativeZoom / 100) / frame.cx;
    const long a = std::lround((1 - z) * pane.cx / 2);
    const long b = std::lround((1 + z) * pane.cy / 2);
    const long gx = std::lround(f * ((frame.cx - image.cx) / 2 + grabbed.x));
    const long gy = std::lround(f * ((frame.cy - image.cy) / 2 + grabbed.y));
    const int range = viewer_zoom::kScrollRange;
    POINT pos{0, 0};
    // At 100 percent a is 0 and b equals the pane height, so these tests prevent a division by
    // zero. At 200 percent, with a 400x300 pane and an 800x600 frame and image, holding point (0,
    // 0) at mouse (0, 0) gives -480 on both axes.
    if (a != 0)
        pos.x = static_cast<LONG>(std::lround(static_cast<double>(mouse.x - gx - a) * range / a));
    if (b != pane.cy)
        pos.y = static_cast<LONG>(
            std::lround(static_cast<double>(b + gy - pane.cy * relativeZoom / 100 - mouse.y) * range / (b - pane.cy)));
    pos.x = std::clamp<LONG>(pos.x, -range, range);
    pos.y = std::clamp<LONG>(pos.y, -range, range);
    return pos;
}

} // namespace viewer_rois
