// The guide map's mapping, point labels and area rectangles.
#include "GuideRules.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// 6 pixels a character, 10 high.
void Measure(const std::string& text, int& width, int& height)
{
    width = 6 * static_cast<int>(text.size());
    height = 10;
}

std::vector<CGuidePoint> Items(std::initializer_list<std::array<int, 3>> xyDish)
{
    std::vector<CGuidePoint> items;
    for (const auto& [x, y, dish] : xyDish) {
        CGuidePoint p;
        p.pointX = x;
        p.pointY = y;
        p.pointDish = dish;
        items.push_back(p);
    }
    return items;
}

} // namespace

TEST(GuideRules, StageAndMapPositionsMeetAtTheEdges)
{
    const GuideMapping map;
    EXPECT_EQ(map.ToPixelX(0), 50);
    EXPECT_EQ(map.ToPixelX(6290), 200);
    EXPECT_EQ(map.ToPixelY(0), 170);
    EXPECT_EQ(map.ToPixelY(6290), 20);
    struct Case {
        int px;
        int py;
        int x;
        int y;
    } cases[] = {
        {50, 170, 0, 0},
        {200, 20, 6290, 6290},
        {125, 95, 3145, 3145},
        // A release outside the map stops at the border.
        {10, 400, 0, 0},
        {500, -30, 6290, 6290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        EXPECT_EQ(map.ToStageX(c.px), c.x);
        EXPECT_EQ(map.ToStageY(c.py), c.y);
    }
}

TEST(GuideRules, CrowdedPointsShareTheTopmostLabel)
{
    // Points 1..3 of one dish a few pulses apart, point 1 top-most.
    std::vector<CGuidePoint> items = Items({{3000, 3000, 1}, {3000, 2960, 1}, {3000, 2920, 1}});
    LayoutGuideItems(items, GuideMapping(), 370, 278, Measure);
    EXPECT_EQ(items[0].labelPlaced, 1);
    EXPECT_EQ(items[0].label, "1...");
    EXPECT_EQ(items[0].labelTip, "1, 2, 3");
    EXPECT_EQ(items[1].labelPlaced, 0);
    EXPECT_EQ(items[2].labelPlaced, 0);
    // The label sits on the point, centred.
    EXPECT_EQ(items[0].labelRect.bottom, items[0].viewY);
    EXPECT_EQ(items[0].labelRect.left, items[0].viewX - 3);
}

TEST(GuideRules, LabelsAreNumberedWithinTheirDish)
{
    struct Case {
        const char* name;
        std::vector<CGuidePoint> items;
        std::vector<std::string> labels;
    } cases[] = {
        {"apart from each other",
         Items({{500, 500, 1}, {2000, 2000, 1}, {4000, 4000, 2}, {5500, 1000, 2}}),
         {"1", "2", "1", "2"}},
        // Points appended after captured rounds: the count goes on within the dish.
        {"a dish's points not together", Items({{500, 500, 1}, {2000, 2000, 2}, {4000, 4000, 1}}), {"1", "1", "2"}},
        {"other dishes at one place do not collide", Items({{3000, 3000, 1}, {3000, 2990, 2}}), {"1", "1"}},
        {"no dish", Items({{500, 500, 0}, {2500, 2500, 0}}), {"1", "2"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutGuideItems(c.items, GuideMapping(), 370, 278, Measure);
        ASSERT_EQ(c.items.size(), c.labels.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(c.items[i].labelPlaced, 1) << i;
            EXPECT_EQ(c.items[i].label, c.labels[i]) << i;
            EXPECT_EQ(c.items[i].labelTip, c.labels[i]) << i;
        }
    }
}

TEST(GuideRules, ALaterPointCoveringAnEarlierLabelIsFoldedIntoIt)
{
    // Point 2 lies above point 1 on the map, so its label is placed first; point 1's label then
    // falls on point 2's field of view.
    std::vector<CGuidePoint> items = Items({{3000, 2960, 1}, {3000, 3000, 1}, {500, 500, 1}});
    LayoutGuideItems(items, GuideMapping(), 370, 278, Measure);
    EXPECT_EQ(items[1].label, "2...");
    EXPECT_EQ(items[1].labelTip, "2, 1");
    EXPECT_EQ(items[0].labelPlaced, 0);
    EXPECT_EQ(items[2].label, "3");
}

TEST(GuideRules, AreaRectangleShiftsByHalfAFieldOfView)
{
    const GuideMapping map;
    // hw = 150 * 370 / 6290 / 2 = 4, hh = 150 * 278 / 6290 / 2 = 3.
    const GuideRect r = AreaPixelRect(map, 0, 0, 6290, 6290, 370, 278);
    EXPECT_EQ(r.left, 46);
    EXPECT_EQ(r.top, 173);
    EXPECT_EQ(r.right, 196);
    EXPECT_EQ(r.bottom, 23);
}

TEST(GuideRules, GridBoundariesSpanTheAreaEvenly)
{
    // Three columns over 46..196 and two rows from 173 (bottom row) up to 23.
    const int columns[] = {46, 96, 146, 196};
    for (int d = 0; d <= 3; ++d)
        EXPECT_EQ(GridBoundary(d, 3, 46, 196), columns[d]) << d;
    const int rows[] = {173, 98, 23};
    for (int k = 0; k <= 2; ++k)
        EXPECT_EQ(GridBoundary(k, 2, 173, 23), rows[k]) << k;
}
