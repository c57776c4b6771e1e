// The marker-seek grid as plain arithmetic: 3 x 3 fields of objective 1 around the dish's reference
// position, at 2N + 1 focus heights, drawn as 256 x 192 cells of a 768 x 576 view whose row 0 is at
// the bottom. The view and its capture call these; nothing here touches a window or a device.
#pragma once

#include "WideFieldGeometry.h"

#include <optional>

namespace markerseek {

constexpr int kColumns = 3;
constexpr int kRows = 3;
constexpr int kMaxSteps = 2;
constexpr int kMaxHeights = 2 * kMaxSteps + 1;
constexpr int kSlotCount = kColumns * kRows * kMaxHeights;
constexpr int kViewWidth = 768;
constexpr int kViewHeight = 576;
constexpr int kCellWidth = 256;
constexpr int kCellHeight = 192;

// Image and state slot of (column, row, height index k).
constexpr int SlotIndex(int column, int row, int k) { return column * 15 + row * 5 + k; }

// The Z offsets on each side (0..2) and the Z step in pulses (1..10000).
int ClampAdjustSteps(int steps);
int ClampAdjustStep(int step);
// The absolute Z of height index k with N steps on each side.
int HeightZ(int k, int steps, int step);

struct Grid {
    int originX = 0;
    int originY = 0;
    int magnification = 1;
    int stageX = 7400; // one field is stageX / magnification pulses wide
    int stageY = 5560;
};
// The grid of objective 1 for the camera model and nosepiece, with cell (1, 1) on the reference.
Grid MakeGrid(int cameraModel, bool lowNosepiece, int referenceX, int referenceY);

widefield::StagePos CellStagePos(const Grid& grid, int column, int row);
// The cell's rectangle in the view: its lower-left corner is (column x 256, 576 - row x 192).
RECT CellRect(int column, int row);
// The lower-left corner in the view of the field at stage (x, y), and the rectangle drawn there.
struct ViewPos {
    int x = 0;
    int y = 0;
    bool operator==(const ViewPos&) const = default;
};
ViewPos StageToView(const Grid& grid, int x, int y);
RECT StageRect(const Grid& grid, int x, int y);
// The cell under a view point; none outside the view (its top pixel row maps past the last row).
std::optional<widefield::Cell> HitTestCell(int x, int y);

} // namespace markerseek
