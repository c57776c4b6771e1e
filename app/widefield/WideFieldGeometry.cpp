/*
 * Converts between grid cells, stage positions and pixels for the wide field, and plans captures
 * and registrations from them. ChooseGridLayout builds the layout that the other conversions take
 * as input. A stage position marks a cell's lower left corner, and rows rise with stage y while
 * pixel y falls, which is why signs flip throughout. ViewGeometry goes through a unit grid about
 * 600 units across, then applies zoom and scroll bars; MagnifierGeometry scales stage distances
 * straight to pixels around its centre. Only TileStagePos, and IsRegistrable through it, add the
 * per-tile offsets; the other conversions use the nominal grid.
 */
#include "WideFieldGeometry.h"

#include "DividedDish.h"
#include "NameTables.h"
#include "win/Profile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace widefield {
namespace {

// Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3.
long long RoundLL(double value) { return std::llround(value); }

// Floor division for the stage-to-cell conversions, whose numerators go negative left of the origin.
long long FloorDiv(long long a, long long b)
{
    long long q = a / b;
    // C++ division truncates towards zero, so a remainder with differing signs means the quotient
    // is one too high: -1 / 7400 gives 0 and is corrected to -1. Without this, positions just left
    // of the origin would count as column 0.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Limits the value while it is still 64-bit, so a far-off position ends at the nearest bound
// instead of wrapping when narrowed.
int ClampInt(long long value, int low, int high) { return static_cast<int>(std::clamp<long long>(value, low, high)); }

// Refuses a value outside the int range rather than narrowing it, so that a caller can report no
// position.
std::optional<int> Fits32(long long value)
{
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

bool IsCooledCamera(int cameraModel) { return cameraModel == 12 || cameraModel == 13; }

// Each pair of cell counts and cell sizes spans about 600 view units per axis: 15 x 40, 20 x 30, 6
// x 100, 8 x 75 and 12 x 50 give exactly 600, but 9 x 67 gives 603. That difference is what
// separates ViewToStage from ViewToStageGrid.
GridLayout ChooseGridLayout(int cameraModel, bool lowNosepiece)
{
    GridLayout layout;
    const bool cooled = IsCooledCamera(cameraModel);
    if (lowNosepiece && cooled) {
        layout.columns = 6, layout.rows = 8, layout.cellWidth = 100, layout.cellHeight = 75;
        layout.offsetSection = "WIDEFIELD_OFFSET_LOW_RM4";
    } else if (cooled) {
        layout.columns = 15, layout.rows = 20, layout.cellWidth = 40, layout.cellHeight = 30;
        layout.offsetSection = "WIDEFIELD_OFFSET_NORMAL_RM4";
    } else if (lowNosepiece) {
        layout.columns = 9, layout.rows = 12, layout.cellWidth = 67, layout.cellHeight = 50;
        layout.offsetSection = "WIDEFIELD_OFFSET_LOW";
    } else {
        layout.columns = 15, layout.rows = 20, layout.cellWidth = 40, layout.cellHeight = 30;
        layout.offsetSection = "WIDEFIELD_OFFSET_NORMAL";
    }
    layout.magnification = GetObjectiveMagnification(1, lowNosepiece ? 1 : 0);
    // Cell pitch before division by the magnification. Keeping it undivided lets the conversions
    // round once per position, so no rounding error builds up across the columns.
    layout.stageX = cooled ? 8680 : 7400;
    layout.stageY = cooled ? 6520 : 5560;
    GetFieldOfView(cameraModel, layout.magnification, layout.fovX, layout.fovY);
    // There are columns - 1 steps between the first and last positions, and what they leave of
    // 6290 is split equally on both sides. With 15 columns and a field of 400, 14 x 400 = 5600
    // leaves 690, so the origin is 345.
    layout.originX = (6290 - (layout.columns - 1) * layout.fovX) / 2;
    layout.originY = (6290 - (layout.rows - 1) * layout.fovY) / 2;
    return layout;
}

// Offsets come in two layers: a column's X and a row's Y apply to the whole line, then a cell's
// own keys replace them. The per-cell pass must come last, or the line values would overwrite it.
TileOffsets LoadTileOffsets(const win::ProfileData& profile, const GridLayout& layout)
{
    TileOffsets offsets;
    const std::string& section = layout.offsetSection;
    char key[32];
    // Captures `key` by reference, so each call reads whatever name was last formatted into the
    // buffer.
    auto read = [&](std::int32_t def) { return static_cast<std::int32_t>(profile.GetInt(section, key, def)); };
    for (int c = 0; c < layout.columns; ++c) {
        std::snprintf(key, sizeof key, "X%02d", c + 1);
        const std::int32_t value = read(0);
        for (int r = 0; r < layout.rows; ++r)
            offsets.x[CellIndex(c, r)] = value;
    }
    for (int r = 0; r < layout.rows; ++r) {
        std::snprintf(key, sizeof key, "Y%02d", r + 1);
        const std::int32_t value = read(0);
        for (int c = 0; c < layout.columns; ++c)
            offsets.y[CellIndex(c, r)] = value;
    }
    for (int c = 0; c < layout.columns; ++c) {
        for (int r = 0; r < layout.rows; ++r) {
            std::snprintf(key, sizeof key, "X%02dY%02d_X", c + 1, r + 1);
            // The default is a marker, not 0, so a stored 0 still counts as an override: with X03
            // = 12 and X03Y05_X = 0, that cell ends at 0, not 12. The value replaces the column's
            // offset and is not added to it.
            if (const std::int32_t value = read(kOffsetNotSet); value != kOffsetNotSet)
                offsets.x[CellIndex(c, r)] = value;
            std::snprintf(key, sizeof key, "X%02dY%02d_Y", c + 1, r + 1);
            if (const std::int32_t value = read(kOffsetNotSet); value != kOffsetNotSet)
                offsets.y[CellIndex(c, r)] = value;
        }
    }
    return offsets;
}

TileOffsets LoadTileOffsets(const std::string& settingsPath, const GridLayout& layout)
{
    // A file that cannot be opened is not reported: it yields an empty text, which is parsed like
    // any other.
    std::ifstream in(settingsPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadTileOffsets(win::ProfileData::Parse(text), layout);
}

// Gives no position for a magnification of 0 or less, an index out of range or a result that does
// not fit an int, so callers must test it.
std::optional<StagePos> TileStagePos(const GridLayout& layout, const TileOffsets* offsets, int column, int row)
{
    // An index equal to the maximum is accepted, one past the last table entry, which gives the
    // far edge of a full-size grid.
    if (layout.magnification <= 0 || column < 0 || row < 0 || column > kMaxColumns || row > kMaxRows)
        return std::nullopt;
    long long x = layout.originX + RoundLL(static_cast<double>(layout.stageX) * column / layout.magnification);
    long long y = layout.originY + RoundLL(static_cast<double>(layout.stageY) * row / layout.magnification);
    // The tighter test keeps that one-past index away from the offset tables; it gets the nominal
    // position.
    if (offsets && column < kMaxColumns && row < kMaxRows) {
        x += offsets->x[CellIndex(column, row)];
        y += offsets->y[CellIndex(column, row)];
    }
    const auto fx = Fits32(x);
    const auto fy = Fits32(y);
    if (!fx || !fy)
        return std::nullopt;
    return StagePos{*fx, *fy};
}

// Always gives a cell of the grid: a position outside is moved to the nearest edge cell. Tile
// offsets are ignored, so this is not an exact inverse of TileStagePos where a tile has one.
Cell StageToTile(const GridLayout& layout, int x, int y)
{
    const long long m = layout.magnification;
    const long long column = FloorDiv(m * (static_cast<long long>(x) - layout.originX), layout.stageX);
    const long long row = FloorDiv(m * (static_cast<long long>(y) - layout.originY), layout.stageY);
    return {ClampInt(column, 0, layout.columns - 1), ClampInt(row, 0, layout.rows - 1)};
}

Selection NormaliseSelection(Cell anchor, Cell end)
{
    return {std::min(anchor.column, end.column), std::max(anchor.column, end.column), std::min(anchor.row, end.row),
            std::max(anchor.row, end.row)};
}

// Runs backwards, column by column from the last, and within a column from the last row. Columns 0
// to 1 and rows 0 to 1 give (1,1), (1,0), (0,1), (0,0). Both ends are included.
std::vector<Cell> CaptureOrder(const Selection& selection)
{
    std::vector<Cell> order;
    for (int c = selection.lastColumn; c >= selection.firstColumn; --c)
        for (int r = selection.lastRow; r >= selection.firstRow; --r)
            order.push_back({c, r});
    return order;
}

// ---- view ----

void ViewGeometry::SetPositions(int h, int v)
{
    m_h = std::clamp(h, 0, kScrollRange);
    m_v = std::clamp(v, 0, kScrollRange);
}

// Pixels the view is shifted from the grid's centre. The grid is 6 * zoom pixels wide in an 800
// pixel view, so at zoom 200 the bar runs from -200 to 200. At the fit zoom the bar has no effect.
int ViewGeometry::ScrollX() const
{
    if (m_zoom == kFitZoom)
        return 0;
    const long long z = m_zoom;
    return static_cast<int>(m_h * (6 * z - 800) / kScrollRange - 3 * z + 400);
}

int ViewGeometry::ScrollY() const
{
    if (m_zoom == kFitZoom)
        return 0;
    const long long z = m_zoom;
    // The bar is inverted because it grows downwards while grid rows grow upwards: at zoom 200 its
    // top gives 300 and its bottom -300.
    return static_cast<int>((kScrollRange - m_v) * (6 * z - 600) / kScrollRange - 3 * z + 300);
}

// Unit 300 is the middle of the grid and lands on the view's centre, pixel 400, when nothing is
// scrolled. At zoom 200 with the bar at 0, unit 0 lands on pixel 0.
int ViewGeometry::PixelX(int u) const { return static_cast<int>(400 - (300LL - u) * m_zoom / 100 - ScrollX()); }

int ViewGeometry::PixelY(int v) const { return static_cast<int>(300 + (300LL - v) * m_zoom / 100 + ScrollY()); }

// Takes the cell's lower left corner, so the rectangle extends upwards from y.
RECT ViewGeometry::CellRectAt(int x, int y) const
{
    const int w = m_layout.cellWidth * m_zoom / 100;
    const int h = m_layout.cellHeight * m_zoom / 100;
    return RECT{x, y - h, x + w, y};
}

RECT ViewGeometry::TileToView(int column, int row) const
{
    return CellRectAt(PixelX(column * m_layout.cellWidth), PixelY(row * m_layout.cellHeight));
}

// One stage step between cells becomes one cell width in units. Rounding to whole units happens
// before the zoom is applied, so at zoom 200 results move in steps of 2 pixels.
void ViewGeometry::StageToView(int x, int y, int& px, int& py) const
{
    const double m = m_layout.magnification;
    const auto u = static_cast<int>(
        RoundLL((static_cast<double>(x) - m_layout.originX) * m * m_layout.cellWidth / m_layout.stageX));
    const auto v = static_cast<int>(
        RoundLL((static_cast<double>(y) - m_layout.originY) * m * m_layout.cellHeight / m_layout.stageY));
    px = PixelX(u);
    py = PixelY(v);
}

RECT ViewGeometry::StageRect(int x, int y) const
{
    int px = 0;
    int py = 0;
    StageToView(x, y, px, py);
    return CellRectAt(px, py);
}

RECT ViewGeometry::SelectionRect(const Selection& selection) const
{
    const RECT first = TileToView(selection.firstColumn, selection.firstRow);
    const RECT last = TileToView(selection.lastColumn, selection.lastRow);
    // The first cell supplies the left and bottom edges and the last cell the right and top, since
    // higher rows are drawn higher.
    return RECT{first.left, last.top, last.right, first.bottom};
}

// Inverse of StageToView, to within whole-unit rounding. With the view unscrolled, its centre
// gives unit 300, which in 40-unit cells is 7.5 steps from the origin.
StagePos ViewGeometry::ViewToStage(int x, int y) const
{
    const int u = (ScrollX() + x - 400) * 100 / m_zoom;
    const int v = (ScrollY() - y + 300) * 100 / m_zoom;
    const double m = m_layout.magnification;
    return {static_cast<int>(m_layout.originX +
                             RoundLL(static_cast<double>(m_layout.stageX) * (u + 300) / m_layout.cellWidth / m)),
            static_cast<int>(m_layout.originY +
                             RoundLL(static_cast<double>(m_layout.stageY) * (v + 300) / m_layout.cellHeight / m))};
}

// Like ViewToStage, but takes 600 units as the whole grid instead of using the cell size. They
// differ for 9 columns of 67: unit 600 is 9 full columns here, but 600 / 67 = 8.96 there.
StagePos ViewGeometry::ViewToStageGrid(int x, int y) const
{
    const int u = (ScrollX() + x - 400) * 100 / m_zoom;
    const int v = (ScrollY() - y + 300) * 100 / m_zoom;
    const double m = m_layout.magnification;
    return {static_cast<int>(m_layout.originX +
                             RoundLL(static_cast<double>(m_layout.columns) * m_layout.stageX * (u + 300) / 600 / m)),
            static_cast<int>(m_layout.originY +
                             RoundLL(static_cast<double>(m_layout.rows) * m_layout.stageY * (v + 300) / 600 / m))};
}

std::optional<Cell> ViewGeometry::HitTestCell(int x, int y) const
{
    if (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight)
        return std::nullopt;
    const int u = (ScrollX() + x - 400) * 100 / m_zoom;
    const int v = (ScrollY() - y + 300) * 100 / m_zoom;
    // Must be tested before dividing: -5 / 40 truncates to 0, which would report a hit in column 0
    // for a point left of the grid.
    if (u + 300 < 0 || v + 300 < 0)
        return std::nullopt;
    const int column = (u + 300) / m_layout.cellWidth;
    const int row = (v + 300) / m_layout.cellHeight;
    if (column >= m_layout.columns || row >= m_layout.rows)
        return std::nullopt;
    return Cell{column, row};
}

void ViewGeometry::CrossLineEnd(const CDividedDish& dish, int direction, int& x, int& y) const
{
    const StagePos end = AxisEndPoint(dish, direction);
    StageToView(end.x, end.y, x, y);
    // Moves half a cell right and up, from the position's lower left corner to the middle of its
    // cell. The divisor 200 combines the zoom percentage with the half.
    x += m_layout.cellWidth * m_zoom / 200;
    y -= m_layout.cellHeight * m_zoom / 200;
}

// Keeps the same place in the middle of the view across a zoom change; when leaving the fit zoom,
// it centres on the current stage position instead. Any zoom other than the fit zoom must be at
// least 134, so that both scroll ranges, 6 * zoom - 800 and 6 * zoom - 600, are positive.
void ViewGeometry::SetZoom(int zoom, StagePos currentStage)
{
    StagePos target = currentStage;
    if (m_zoom != kFitZoom) {
        const double m = m_layout.magnification;
        // Has to be read before m_zoom changes, as it depends on the old zoom and bars. Half a
        // cell is then taken off because a stage position names a corner, and the cell's middle is
        // what gets centred.
        target = ViewToStage(400, 300);
        target.x -= static_cast<int>(RoundLL(m_layout.stageX / m * 0.5));
        target.y -= static_cast<int>(RoundLL(m_layout.stageY / m * 0.5));
    }
    m_zoom = zoom;
    if (zoom == kFitZoom)
        return;
    // The arithmetic below takes px and py as unscrolled pixels, so the bars are centred before
    // StageToView is called.
    m_h = m_v = kScrollCentre;
    int px = 0;
    int py = 0;
    StageToView(target.x, target.y, px, py);
    const long long z = zoom;
    const long long ux = px + z * m_layout.cellWidth / 200 - 400;
    const long long uy = z * m_layout.cellHeight / 200 - py + 300;
    // Solves ScrollX for the bar position that shifts the view by ux; the next line does the same
    // for ScrollY, with its inverted bar. At zoom 200 and ux = 100, (600 + 100 - 400) / 400 puts
    // the bar at three quarters of its range.
    const long long h = (z * 600 / 200 + ux - 400) * kScrollRange / (z * 600 / 100 - 800);
    const long long v = (300 - z * 600 / 200 - uy) * kScrollRange / (z * 600 / 100 - 600) + kScrollRange;
    SetPositions(ClampInt(h, 0, kScrollRange), ClampInt(v, 0, kScrollRange));
}

void ViewGeometry::Scroll(int direction, int step)
{
    const int d = static_cast<int>(RoundLL(step * 0.707106782373095));
    // Directions run clockwise from 0, up. A negative vertical step moves the bar towards the top.
    static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    if (direction < 0 || direction > 7)
        return;
    // Odd directions are diagonal and move by the step over the square root of two on each bar.
    const int amount = direction % 2 ? d : step;
    SetPositions(m_h + kDx[direction] * amount, m_v + kDy[direction] * amount);
}

// Codes 0 and 1 are line steps back and forward, 2 and 3 page steps ten times as large, numbered
// like the Windows scroll bar codes. Steps shrink as zoom grows: at 200 they are 80 and 800. Other
// codes leave the bars alone.
void ViewGeometry::BarStep(bool horizontal, int code)
{
    int delta = 0;
    switch (code) {
    case 0: delta = -16000 / m_zoom; break;
    case 1: delta = 16000 / m_zoom; break;
    case 2: delta = -160000 / m_zoom; break;
    case 3: delta = 160000 / m_zoom; break;
    default: return;
    }
    if (horizontal)
        SetPositions(m_h + delta, m_v);
    else
        SetPositions(m_h, m_v + delta);
}

// ---- magnifier ----

MagnifierGeometry::MagnifierGeometry(const GridLayout& layout, int comboValue, StagePos centre)
    : m_layout(layout), m_centre(centre)
{
    // m_k is the stage distance that covers 600 pixels. A combo value of 400 with a stageY of 5560
    // gives 1390. It is kept at 1 or more because StageToPixel divides by it.
    m_k = comboValue > 0 ? static_cast<int>(RoundLL(static_cast<double>(layout.stageY) * 100 / comboValue)) : 1;
    if (m_k <= 0)
        m_k = 1;
}

// Unlike StageToTile this does not clamp, so it can return negative or too large cells;
// VisibleCells limits them itself.
Cell MagnifierGeometry::StageToCell(int x, int y) const
{
    const long long m = m_layout.magnification;
    return {static_cast<int>(FloorDiv((static_cast<long long>(x) - m_layout.originX) * m, m_layout.stageX)),
            static_cast<int>(FloorDiv((static_cast<long long>(y) - m_layout.originY) * m, m_layout.stageY))};
}

StagePos MagnifierGeometry::CellToStage(int column, int row) const
{
    const double m = m_layout.magnification;
    return {static_cast<int>(m_layout.originX + RoundLL(m_layout.stageX * column / m)),
            static_cast<int>(m_layout.originY + RoundLL(m_layout.stageY * row / m))};
}

void MagnifierGeometry::StageToPixel(int x, int y, int& px, int& py) const
{
    px = static_cast<int>(128 - (static_cast<long long>(m_centre.x) - x) * 600 / m_k);
    py = static_cast<int>(128 + (static_cast<long long>(m_centre.y) - y) * 600 / m_k);
}

Selection MagnifierGeometry::VisibleCells() const
{
    // Stage distance from the centre, pixel 128, to the edge of the magnifier: an m_k of 1390
    // gives 296.
    const int b = m_k * 128 / 600;
    const Cell first = StageToCell(m_centre.x - b, m_centre.y + b);
    const Cell last = StageToCell(m_centre.x + b, m_centre.y - b);
    Selection s;
    s.firstColumn = std::clamp(first.column, 0, m_layout.columns - 1);
    s.lastRow = std::clamp(first.row, 0, m_layout.rows - 1); // top
    // The lower bound is the first column already clamped, so the range never inverts. A magnifier
    // wholly off the grid yields the nearest edge cells, not an empty selection.
    s.lastColumn = std::clamp(last.column, s.firstColumn, m_layout.columns - 1);
    s.firstRow = std::clamp(last.row, 0, s.lastRow); // bottom
    return s;
}

RECT MagnifierGeometry::CellRect(int column, int row) const
{
    // Each edge is the start of the neighbouring cell, so adjacent rectangles share their edges
    // and leave no gaps. The index may therefore be one past the grid, which CellToStage accepts.
    const StagePos topLeft = CellToStage(column, row + 1);
    const StagePos bottomRight = CellToStage(column + 1, row);
    RECT rect{};
    int x = 0;
    int y = 0;
    StageToPixel(topLeft.x, topLeft.y, x, y);
    rect.left = x, rect.top = y;
    StageToPixel(bottomRight.x, bottomRight.y, x, y);
    rect.right = x, rect.bottom = y;
    return rect;
}

// End of a dish axis, 10000 stage units from the dish's point and turned by its angle in radians.
// Direction 0 with an angle of a quarter turn ends straight above the point in stage y.
StagePos AxisEndPoint(const CDividedDish& dish, int direction)
{
    static constexpr int kUnit[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The second modulo brings negative directions into range: -1 becomes 3.
    const int i = ((direction % 4) + 4) % 4;
    double dx = kUnit[i][0];
    double dy = kUnit[i][1];
    if (dish.angle != 0) {
        const double c = std::cos(dish.angle);
        const double s = std::sin(dish.angle);
        const double x = dx * c - dy * s;
        const double y = dy * c + dx * s;
        dx = x, dy = y;
    }
    return {static_cast<int>(dish.pointX + RoundLL(dx * 10000)), static_cast<int>(dish.pointY + RoundLL(dy * 10000))};
}

// ---- composite, Z stack, registration ----

int CompositeLayout::X(int column) const { return tileWidth * (column - firstColumn); }
int CompositeLayout::Y(int row) const { return tileHeight * (row - firstRow); }

// Both axes are divided by the larger cell count, so tiles keep the image's proportions and the
// composite never exceeds one image. For 3 x 2 cells of 640 x 480, tiles are 213 x 160 and the
// composite 639 x 320. An empty selection returns before the division.
CompositeLayout MakeCompositeLayout(const Selection& selection, int imageWidth, int imageHeight)
{
    CompositeLayout layout;
    layout.n = std::max(selection.Columns(), selection.Rows());
    if (layout.n <= 0)
        return layout;
    layout.tileWidth = imageWidth / layout.n;
    layout.tileHeight = imageHeight / layout.n;
    layout.width = selection.Columns() * layout.tileWidth;
    layout.height = selection.Rows() * layout.tileHeight;
    layout.firstColumn = selection.firstColumn;
    layout.firstRow = selection.firstRow;
    return layout;
}

// Planes run from the lowest step to the highest, and `index` marks where `z` itself sits. For z =
// 100, step 5, 2 down and 1 up, independent, the stack is 90, 95, 100, 105 with index 2. When not
// independent, the up count serves both sides.
ZStack MakeRegistrationZStack(int z, const ZStackDefaults& defaults)
{
    ZStack stack;
    if (!defaults.use || !defaults.add) {
        stack.z.push_back(z);
        return stack;
    }
    const int down = defaults.independent ? defaults.downSteps : defaults.upSteps;
    for (int n = down; n >= 1; --n)
        stack.z.push_back(z - n * defaults.step);
    stack.index = static_cast<int>(stack.z.size());
    stack.z.push_back(z);
    for (int n = 1; n <= defaults.upSteps; ++n)
        stack.z.push_back(z + n * defaults.step);
    return stack;
}

// All or nothing: one duplicate, or too many points in total, refuses the whole selection. A
// duplicate needs the same well, exact position and channel mask, so a tile may be registered
// again with other channels.
bool IsRegistrable(const GridLayout& layout, const TileOffsets* offsets, const Selection& selection,
                   const std::vector<RegisteredPoint>& points, int well, int channelsInUse)
{
    // Counts every selected cell, including those without a stage position that the loop skips.
    // The product is 64-bit so it cannot overflow.
    const long long cells = static_cast<long long>(selection.Columns()) * selection.Rows();
    if (cells + static_cast<long long>(points.size()) > kMaxPoints)
        return false;
    for (int r = selection.lastRow; r >= selection.firstRow; --r) {
        for (int c = selection.firstColumn; c <= selection.lastColumn; ++c) {
            const auto pos = TileStagePos(layout, offsets, c, r);
            if (!pos)
                continue;
            for (const RegisteredPoint& p : points)
                if (p.well == well && p.x == pos->x && p.y == pos->y && p.channels == channelsInUse)
                    return false;
        }
    }
    return true;
}

} // namespace widefield
