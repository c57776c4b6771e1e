// The geometry of the position guide's map that needs no window: stage pulses to map pixels and
// back, the numbering and placement of the point labels, and the wide-field grid lines.
#pragma once

#include "GuidePoint.h"

#include <functional>
#include <string>
#include <vector>

// The map's square and the stage range it shows.
struct GuideMapping {
    int size = 150;
    int xLimit = 6290;
    int yLimit = 6290;
    int left = 50;
    int top = 20;

    int ToPixelX(int x) const { return size * x / xLimit + left; }
    // Stage Y grows upwards.
    int ToPixelY(int y) const { return size - size * y / yLimit + top; }
    // Bounded to the stage range.
    int ToStageX(int px) const;
    int ToStageY(int py) const;
    // Half a field of view in pixels.
    int HalfWidth(int fovX) const { return size * fovX / xLimit / 2; }
    int HalfHeight(int fovY) const { return size * fovY / yLimit / 2; }
};

struct GuideRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Intersects(const GuideRect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// Width and height of a label text in the map's font.
using GuideTextMeasure = std::function<void(const std::string& text, int& width, int& height)>;

// Numbers the items within their dish, places the labels from the top of the map down,
// leaving out a label that would cover an earlier item of its dish or its label, and folds the
// numbers of the left-out labels into the label ("...") and tooltip (", n") they collide with.
// Sets each item's view position, label rectangle, label, tooltip and placed flag.
void LayoutGuideItems(std::vector<CGuidePoint>& items, const GuideMapping& map, int fovX, int fovY,
                      const GuideTextMeasure& measure);

// Boundary d (0..count) of a grid of `count` cells between pixels a0 and a1.
inline int GridBoundary(int d, int count, int a0, int a1) { return (d * a1 + (count - d) * a0) / count; }

// The pixel rectangle of a wide-field or browse area from its stage corners: both corners
// shifted by half a field of view to the left and downwards.
GuideRect AreaPixelRect(const GuideMapping& map, int x1, int y1, int x2, int y2, int fovX, int fovY);
