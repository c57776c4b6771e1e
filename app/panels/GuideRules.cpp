/*
 * Converts map pixels back to stage positions, lays out the numbered point labels and turns stage
 * corners into pixel rectangles. LayoutGuideItems works in three passes: the first gives each item
 * its pixel position, view rectangle and number, the second walks from the top of the map down and
 * records which earlier items block a label, and the third follows those records to fold blocked
 * numbers into a placed label. Each pass reads what the one before wrote, so their order is fixed.
 */
#include "GuideRules.h"

#include <algorithm>
#include <numeric>

// With the default mapping, pixel 125 gives (125 - 50) * 6290 / 150 = 3145; a pixel left of the
// map ends at 0.
int GuideMapping::ToStageX(int px) const { return std::clamp((px - left) * xLimit / size, 0, xLimit); }

int GuideMapping::ToStageY(int py) const { return std::clamp((size - py + top) * yLimit / size, 0, yLimit); }

void LayoutGuideItems(std::vector<CGuidePoint>& items, const GuideMapping& map, int fovX, int fovY,
                      const GuideTextMeasure& measure)
{
    const int hx = map.HalfWidth(fovX);
    const int hy = map.HalfHeight(fovY);
    const int count = static_cast<int>(items.size());
    std::vector<GuideRect> views(items.size());
    std::vector<GuideRect> labels(items.size());
    std::vector<int> numbers(items.size());
    for (int i = 0; i < count; ++i) {
        CGuidePoint& item = items[i];
        item.labelPlaced = 0;
        item.viewX = map.ToPixelX(item.pointX);
        item.viewY = map.ToPixelY(item.pointY);
        views[i] = {item.viewX - hx, item.viewY - hy, item.viewX + hx, item.viewY + hy};
        // Counted over the whole list, as the point names count: once rounds are captured, new
        // points go to the end and a dish's points need not follow each other.
        numbers[i] = 1;
        for (int k = 0; k < i; ++k)
            if (items[k].pointDish == item.pointDish)
                ++numbers[i];
    }

    // Top of the map first; ties keep the list order.
    std::vector<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return items[a].viewY < items[b].viewY; });

    std::vector<std::vector<int>> conflicts(items.size());
    for (int n = 0; n < count; ++n) {
        const int i = order[n];
        CGuidePoint& item = items[i];
        const std::string text = std::to_string(numbers[i]);
        int w = 0;
        int h = 0;
        measure(text, w, h);
        const int left = item.viewX - w / 2;
        labels[i] = {left, item.viewY - h, left + w, item.viewY};
        item.labelRect.left = labels[i].left;
        item.labelRect.top = labels[i].top;
        item.labelRect.right = labels[i].right;
        item.labelRect.bottom = labels[i].bottom;
        for (int m = 0; m < n; ++m) {
            const int j = order[m];
            if (items[j].pointDish != item.pointDish)
                continue;
            // A blocked item still blocks others through its view rectangle, but not through its
            // label, which is not drawn. Rectangles that merely share an edge do not intersect.
            if (views[j].Intersects(labels[i]) || (items[j].labelPlaced && labels[j].Intersects(labels[i])))
                conflicts[i].push_back(j);
        }
        if (conflicts[i].empty()) {
            item.labelPlaced = 1;
            item.label = text;
            item.labelTip = text;
        }
    }

    for (int i = 0; i < count; ++i) {
        if (!items[i].labelPlaced)
            continue;
        std::vector<bool> folded(items.size(), false);
        std::vector<int> found;
        std::vector<int> pending{i};
        // Follows conflicts through blocked items: if 2 is blocked by 1, and 3 only by 2, then 3
        // still folds into 1. The folded flags queue a point once at most, which ends the loop.
        // They start afresh for each placed label, so a point can be named by two of them.
        while (!pending.empty()) {
            const int named = pending.back();
            pending.pop_back();
            for (int k = 0; k < count; ++k) {
                if (folded[k] || k == i)
                    continue;
                if (std::find(conflicts[k].begin(), conflicts[k].end(), named) != conflicts[k].end()) {
                    folded[k] = true;
                    found.push_back(k);
                    pending.push_back(k);
                }
            }
        }
        if (found.empty())
            continue;
        std::stable_sort(found.begin(), found.end(), [&](int a, int b) { return items[a].viewY < items[b].viewY; });
        // In that example the label becomes "1..." and the tooltip "1, 2, 3" when 2 lies above 3.
        items[i].label += "...";
        for (int k : found)
            items[i].labelTip += ", " + std::to_string(numbers[k]);
    }
}

GuideRect AreaPixelRect(const GuideMapping& map, int x1, int y1, int x2, int y2, int fovX, int fovY)
{
    const int hw = map.HalfWidth(fovX);
    const int hh = map.HalfHeight(fovY);
    return {map.ToPixelX(x1) - hw, map.ToPixelY(y1) + hh, map.ToPixelX(x2) - hw, map.ToPixelY(y2) + hh};
}
