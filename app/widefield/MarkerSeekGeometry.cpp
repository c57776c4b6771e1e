/*
 * Converts between grid cells, stage positions and view pixels. MakeGrid fixes the origin and
 * field size that CellStagePos and StageToView share, so both directions must use the same Grid.
 * Stage y grows upward and view y downward, which is why the vertical conversions subtract from
 * the view height.
 */
#include "MarkerSeekGeometry.h"

#include "NameTables.h"

#include <algorithm>
#include <cmath>

namespace markerseek {

namespace {

// Halves round away from zero, so offsets on either side of the origin behave alike: 5 / 2 gives 3
// and -5 / 2 gives -3.
int RoundedRatio(long long numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(numerator) / denominator));
}

} // namespace

// The upper limit keeps the height index within the five slots SlotIndex reserves per cell.
int ClampAdjustSteps(int steps) { return std::clamp(steps, 0, kMaxSteps); }

int ClampAdjustStep(int step) { return std::clamp(step, 1, 10000); }

// The middle index gives 0: two steps of 100 run -200, -100, 0, 100, 200.
int HeightZ(int k, int steps, int step) { return (k - steps) * step; }

Grid MakeGrid(int cameraModel, bool lowNosepiece, int referenceX, int referenceY)
{
    const widefield::GridLayout layout = widefield::ChooseGridLayout(cameraModel, lowNosepiece);
    Grid grid;
    // Used as a divisor in CellStagePos, so it is held to at least 1.
    grid.magnification = std::max(1, layout.magnification);
    grid.stageX = layout.stageX;
    grid.stageY = layout.stageY;
    grid.originX = referenceX - layout.fovX;
    grid.originY = referenceY - layout.fovY;
    return grid;
}

widefield::StagePos CellStagePos(const Grid& grid, int column, int row)
{
    // Rounds the whole offset rather than adding up rounded fields, so errors do not build up:
    // 7400 at magnification 60 gives 123 for column 1 and 247 for column 2.
    return {grid.originX + RoundedRatio(static_cast<long long>(grid.stageX) * column, grid.magnification),
            grid.originY + RoundedRatio(static_cast<long long>(grid.stageY) * row, grid.magnification)};
}

RECT CellRect(int column, int row)
{
    const int left = column * kCellWidth;
    const int bottom = kViewHeight - row * kCellHeight;
    return {left, bottom - kCellHeight, left + kCellWidth, bottom};
}

// The result is not held to the view, so positions outside the grid give points outside it. At
// magnification 4 and stageX 7400, an offset of 1850 is 256 pixels, one cell.
ViewPos StageToView(const Grid& grid, int x, int y)
{
    const long long dx = static_cast<long long>(x) - grid.originX;
    const long long dy = static_cast<long long>(y) - grid.originY;
    return {RoundedRatio(dx * grid.magnification * kCellWidth, grid.stageX),
            kViewHeight - RoundedRatio(dy * grid.magnification * kCellHeight, grid.stageY)};
}

RECT StageRect(const Grid& grid, int x, int y)
{
    const ViewPos corner = StageToView(grid, x, y);
    return {corner.x, corner.y - kCellHeight, corner.x + kCellWidth, corner.y};
}

std::optional<widefield::Cell> HitTestCell(int x, int y)
{
    // Must precede the divisions: -1 / 256 is 0 and would pass as column 0.
    if (x < 0 || x >= kViewWidth || y < 0 || y >= kViewHeight)
        return std::nullopt;
    const int up = kViewHeight - y;
    if (x / kCellWidth >= kColumns || up / kCellHeight >= kRows)
        return std::nullopt;
    return widefield::Cell{x / kCellWidth, up / kCellHeight};
}

} // namespace markerseek
