/*
 * Checks the arithmetic that ties a 3 x 3 grid of stage cells to a 768 x 576 pixel view, and the
 * list of heights made from a step count and a step size. A grid built from a model, a
 * magnification flag and a reference position gives each cell its stage position, and the drawn
 * field is then compared with the cell's own rectangle, so both paths must agree to the pixel.
 * Stage y grows upward while view y grows downward, which is why the rows are flipped.
 */
#include "MarkerSeekGeometry.h"

#include <gtest/gtest.h>

using namespace markerseek;
using widefield::Cell;
using widefield::StagePos;

TEST(MarkerSeekGeometry, CellsAreOneFieldApartWithTheCentreOnTheReference)
{
    struct Case {
        int model;
        bool low;
        int stepX, stepY;
    };
    // The low setting doubles the step of the normal one, 370 x 278 to 740 x 556, and models 12
    // and 13 use a larger field than model 0.
    const Case cases[] = {
        {0, false, 370, 278}, // normal nosepiece, non-cooled camera
        {0, true, 740, 556},
        {12, false, 434, 326},
        {13, true, 868, 652},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " low " << c.low);
        const Grid grid = MakeGrid(c.model, c.low, 3145, 3100);
        EXPECT_EQ(CellStagePos(grid, 1, 1), (StagePos{3145, 3100}));
        for (int column = 0; column < kColumns; ++column)
            for (int row = 0; row < kRows; ++row) {
                SCOPED_TRACE(testing::Message() << column << "," << row);
                const StagePos pos = CellStagePos(grid, column, row);
                EXPECT_EQ(pos, (StagePos{3145 + (column - 1) * c.stepX, 3100 + (row - 1) * c.stepY}));
                // The field drawn for a stage on a cell is that cell.
                const RECT drawn = StageRect(grid, pos.x, pos.y);
                const RECT cell = CellRect(column, row);
                EXPECT_EQ(drawn.left, cell.left);
                EXPECT_EQ(drawn.top, cell.top);
                EXPECT_EQ(drawn.right, cell.right);
                EXPECT_EQ(drawn.bottom, cell.bottom);
            }
    }
}

TEST(MarkerSeekGeometry, RowZeroIsTheBottomRowOfTheView)
{
    const RECT bottomLeft = CellRect(0, 0);
    EXPECT_EQ(bottomLeft.left, 0);
    EXPECT_EQ(bottomLeft.top, 384);
    EXPECT_EQ(bottomLeft.right, 256);
    EXPECT_EQ(bottomLeft.bottom, 576);
    const RECT topRight = CellRect(2, 2);
    EXPECT_EQ(topRight.left, 512);
    EXPECT_EQ(topRight.top, 0);
    EXPECT_EQ(topRight.right, 768);
    EXPECT_EQ(topRight.bottom, 192);
    // Half a field right and up of the origin.
    const Grid grid = MakeGrid(0, false, 3145, 3145);
    // A field is 370 x 278 pulses and a cell 256 x 192 pixels, so 185 pulses give x = 128, and 139
    // pulses give 96 pixels up from the bottom edge, 576 - 96 = 480.
    EXPECT_EQ(StageToView(grid, grid.originX + 185, grid.originY + 139), (ViewPos{128, 480}));
}

TEST(MarkerSeekGeometry, HitTestEdges)
{
    struct Case {
        int x, y;
        std::optional<Cell> cell;
    };
    // The rows agree with (576 - y) / 192: y = 385 gives 191 / 192 = 0, y = 384 gives 1 and y = 0
    // gives 3, which is outside. Points left of the view need a check of their own, because -1 /
    // 256 truncates to column 0 in C++.
    const Case cases[] = {
        {0, 575, Cell{0, 0}},       {767, 575, Cell{2, 0}},   {255, 384, Cell{0, 1}},  {256, 385, Cell{1, 0}},
        {511, 192, Cell{1, 2}},     {512, 193, Cell{2, 1}},   {0, 1, Cell{0, 2}},      {767, 1, Cell{2, 2}},
        {0, 0, std::nullopt}, // the top pixel row lies three rows up
        {-1, 300, std::nullopt},    {768, 300, std::nullopt}, {10, 576, std::nullopt}, {10, -1, std::nullopt},
        {-300, -300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(HitTestCell(c.x, c.y), c.cell);
    }
}

TEST(MarkerSeekGeometry, HeightsFollowTheClampedStepCount)
{
    struct Case {
        int steps, step;
        std::vector<int> heights;
    };
    // A count n gives 2n + 1 heights, (k - n) * step, with 0 in the middle. Negative counts become
    // 0, and the step is held between 1 and 10000.
    const Case cases[] = {
        {0, 2000, {0}},  {1, 2000, {-2000, 0, 2000}}, {5, 2000, {-4000, -2000, 0, 2000, 4000}},
        {-3, 2000, {0}}, {1, 0, {-1, 0, 1}},          {1, 20000, {-10000, 0, 10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " x " << c.step);
        const int steps = ClampAdjustSteps(c.steps);
        const int step = ClampAdjustStep(c.step);
        std::vector<int> heights;
        for (int k = 0; k <= 2 * steps; ++k)
            heights.push_back(HeightZ(k, steps, step));
        EXPECT_EQ(heights, c.heights);
    }
}
