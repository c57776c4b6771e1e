// The wide-field grid as plain arithmetic: the layout chosen from the camera and nosepiece, tile stage
// positions with their offsets, the view's zoom and scroll mapping, hit tests, the magnifier's cells,
// the divided-dish cross, the saved composite's size, point-registration Z stacks and the registrable
// test. The dialogs call these; nothing here touches a window or a device.
#pragma once

#include "win/GdiRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CDividedDish;
namespace win {
class ProfileData;
}

namespace widefield {

// Per-cell storage is sized for the largest layout; rows are always strided by 20.
constexpr int kMaxColumns = 15;
constexpr int kMaxRows = 20;
constexpr int kCellCount = kMaxColumns * kMaxRows;
constexpr int CellIndex(int column, int row) { return column * kMaxRows + row; }

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kFitZoom = 100;
constexpr int kScrollRange = 30000;
constexpr int kScrollCentre = 15000;
// An offset key at this value is "not set".
constexpr std::int32_t kOffsetNotSet = 2147483647;

struct Cell {
    int column = 0;
    int row = 0;
    bool operator==(const Cell&) const = default;
};

struct StagePos {
    int x = 0;
    int y = 0;
    bool operator==(const StagePos&) const = default;
};

struct GridLayout {
    int columns = 0;
    int rows = 0;
    int cellWidth = 0; // view units at zoom 100
    int cellHeight = 0;
    int magnification = 0; // objective 1
    int stageX = 7400; // field of view in pulses is stageX / magnification
    int stageY = 5560;
    int fovX = 0;
    int fovY = 0;
    int originX = 0;
    int originY = 0;
    std::string offsetSection;
};

// Camera models 12 and 13 are the cooled cameras with the larger sensor.
bool IsCooledCamera(int cameraModel);
GridLayout ChooseGridLayout(int cameraModel, bool lowNosepiece);

struct TileOffsets {
    std::array<std::int32_t, kCellCount> x{};
    std::array<std::int32_t, kCellCount> y{};
};
// Column keys "X%02d", then row keys "Y%02d", then per-tile "X%02dY%02d_X"/"_Y" overrides (1-based).
TileOffsets LoadTileOffsets(const win::ProfileData& profile, const GridLayout& layout);
TileOffsets LoadTileOffsets(const std::string& settingsPath, const GridLayout& layout);

// The tile's stage position (the centre of its field), with offsets when given. Sums are taken in 64
// bits; nullopt when the position does not fit 32 bits, which the caller treats as a failed move.
std::optional<StagePos> TileStagePos(const GridLayout& layout, const TileOffsets* offsets, int column, int row);
// The tile that holds a stage position, clamped to the grid.
Cell StageToTile(const GridLayout& layout, int x, int y);

struct Selection {
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 0;
    int lastRow = 0;
    int Columns() const { return lastColumn - firstColumn + 1; }
    int Rows() const { return lastRow - firstRow + 1; }
    bool Contains(int column, int row) const
    {
        return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
};
Selection NormaliseSelection(Cell anchor, Cell end);
// Columns from the last down, and in each the rows from the last down (not serpentine).
std::vector<Cell> CaptureOrder(const Selection& selection);

// Zoom and scroll of the 800 x 600 view. Zoom is 100 (fit) or at least 200; positions 0..30000.
class ViewGeometry {
public:
    explicit ViewGeometry(GridLayout layout) : m_layout(std::move(layout)) { }

    const GridLayout& Layout() const { return m_layout; }
    int Zoom() const { return m_zoom; }
    int HPos() const { return m_h; }
    int VPos() const { return m_v; }
    void SetPositions(int h, int v);
    // Sets the zoom and, off fit, the bar positions that centre the cell of `stage` (the current stage
    // position when leaving fit, else the stage at the view's centre less half a field).
    void SetZoom(int zoom, StagePos currentStage);
    // The wide-field pad's direction 0 (up) .. 7 (up-left), clockwise; others change nothing.
    void Scroll(int direction, int step);
    // Scroll-bar requests: 0 line up/left, 1 line down/right, 2 page up/left, 3 page down/right.
    void BarStep(bool horizontal, int code);

    int ScrollX() const;
    int ScrollY() const;
    // The point is the rectangle's lower-left corner.
    RECT CellRectAt(int x, int y) const;
    RECT TileToView(int column, int row) const;
    // The pixel of a stage position, and the rectangle its field covers (that of a tile at that
    // grid position).
    void StageToView(int x, int y, int& px, int& py) const;
    RECT StageRect(int x, int y) const;
    // The browse area: left and bottom of its first cell, right and top of its last.
    RECT SelectionRect(const Selection& selection) const;
    StagePos ViewToStage(int x, int y) const;
    StagePos ViewToStageGrid(int x, int y) const;
    std::optional<Cell> HitTestCell(int x, int y) const;
    // The divided-dish cross: half-axis end `direction` (0..3) in view pixels, moved to the centre of
    // its cell rectangle.
    void CrossLineEnd(const CDividedDish& dish, int direction, int& x, int& y) const;

private:
    int PixelX(int u) const;
    int PixelY(int v) const;
    GridLayout m_layout;
    int m_zoom = kFitZoom;
    int m_h = kScrollCentre;
    int m_v = kScrollCentre;
};

// A press moved this far (squared pixels) or less is still a click.
constexpr int kDragThresholdSquared = 99;
inline bool IsDragDistance(int dx, int dy) { return dx * dx + dy * dy > kDragThresholdSquared; }

// The magnifier: a 256 x 256 window centred on a stage position, K pulses drawn as 600 pixels.
class MagnifierGeometry {
public:
    // comboValue: 100 x the magnification of the objective chosen in the magnifier's list.
    MagnifierGeometry(const GridLayout& layout, int comboValue, StagePos centre);
    int PulsesPer600() const { return m_k; }
    Cell StageToCell(int x, int y) const;
    StagePos CellToStage(int column, int row) const;
    void StageToPixel(int x, int y, int& px, int& py) const;
    // First and last column, top row (largest) and bottom row, clamped to the grid.
    Selection VisibleCells() const;
    // Between the pixels of the corners (column, row + 1) and (column + 1, row).
    RECT CellRect(int column, int row) const;

private:
    const GridLayout& m_layout;
    int m_k = 0;
    StagePos m_centre;
};

// End of the divided dish's half axis in direction 0..3 (stage pulses), rotated by the dish's angle.
StagePos AxisEndPoint(const CDividedDish& dish, int direction);

// The saved mosaic: N the larger of the selected columns and rows, each tile scaled to w x h.
struct CompositeLayout {
    int n = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    int width = 0;
    int height = 0;
    // Copy2 position: rows counted from the bottom, so the area's first row ends at the bottom.
    int X(int column) const;
    int Y(int row) const;
    int firstColumn = 0;
    int firstRow = 0;
};
CompositeLayout MakeCompositeLayout(const Selection& selection, int imageWidth, int imageHeight);

struct ZStackDefaults {
    bool use = false;
    bool add = false;
    bool independent = false;
    int step = 0;
    int upSteps = 0;
    int downSteps = 0;
};
struct ZStack {
    std::vector<int> z;
    int index = 0; // the entry at the focus Z: registration and focus index
};
ZStack MakeRegistrationZStack(int z, const ZStackDefaults& defaults);

// A registered point as the duplicate test sees it: well, position with offsets, channel set (0x001
// Ph, 0x010 FL1, 0x100 FL2) of its objective-1 conditions.
struct RegisteredPoint {
    int well = 0;
    int x = 0;
    int y = 0;
    int channels = 0;
};
constexpr int kMaxPoints = 99;
// False when the area and the points would exceed 99 points, or when some cell of the area already
// holds a point of this well with the same channel set.
bool IsRegistrable(const GridLayout& layout, const TileOffsets* offsets, const Selection& selection,
                   const std::vector<RegisteredPoint>& points, int well, int channelsInUse);

} // namespace widefield
