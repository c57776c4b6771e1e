/*
 * Checks the pure geometry of the wide-field view: which stage position belongs to which tile, and
 * where tiles, stage field, cross lines and magnifier are drawn in an 800 x 600 window. A
 * GridLayout chosen from the model and the magnification flag is the base of the calculations, and
 * per-tile offsets from a profile can be added to it. ViewGeometry holds the zoom and the scroll
 * positions, so the order of calls on it matters; the other functions depend only on their
 * arguments. The later tests cover the composite image, focus stacks and the rules for registering
 * an area as points.
 */
#include "WideFieldGeometry.h"

#include "DividedDish.h"
#include "win/Profile.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace widefield;

namespace {

GridLayout Normal() { return ChooseGridLayout(0, false); }

// Returns the centre pixel of a rectangle; Cell serves here as a plain pair of x and y, not as a
// grid cell.
Cell Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

} // namespace

TEST(WideFieldGeometry, LayoutsAndOrigins)
{
    struct Case {
        int model;
        bool low;
        int columns, rows, cellWidth, cellHeight, fovX, fovY, originX, originY;
        const char* section;
    };
    // Column and row counts shrink as the field grows, so that the grid still fills about 600 x
    // 600 pixels: 15 * 40, 9 * 67 and 6 * 100 across. Each combination reads its offsets from its
    // own profile section.
    const Case cases[] = {
        {0, false, 15, 20, 40, 30, 370, 278, 555, 504, "WIDEFIELD_OFFSET_NORMAL"},
        {0, true, 9, 12, 67, 50, 740, 556, 185, 87, "WIDEFIELD_OFFSET_LOW"},
        {12, false, 15, 20, 40, 30, 434, 326, 107, 48, "WIDEFIELD_OFFSET_NORMAL_RM4"},
        {13, true, 6, 8, 100, 75, 868, 652, 975, 863, "WIDEFIELD_OFFSET_LOW_RM4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << (c.low ? " low" : " normal"));
        const GridLayout l = ChooseGridLayout(c.model, c.low);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.cellWidth, c.cellWidth);
        EXPECT_EQ(l.cellHeight, c.cellHeight);
        EXPECT_EQ(l.fovX, c.fovX);
        EXPECT_EQ(l.fovY, c.fovY);
        EXPECT_EQ(l.originX, c.originX);
        EXPECT_EQ(l.originY, c.originY);
        EXPECT_EQ(l.offsetSection, c.section);
        EXPECT_EQ(TileStagePos(l, nullptr, 0, 0), (StagePos{c.originX, c.originY}));
    }
    // The far corner is the origin plus 14 and 19 steps: 555 + 14 * 370 = 5735 and 504 + 19 * 278
    // = 5786.
    EXPECT_EQ(TileStagePos(Normal(), nullptr, 14, 19), (StagePos{5735, 5786}));
}

TEST(WideFieldGeometry, OffsetPassesAndTheNotSetValue)
{
    const GridLayout l = Normal();
    // Keys count from 1 and cells from 0, so X03 is column 2 and Y01 is row 0. X and Y keys move a
    // whole column or row, while a key such as X03Y05_X sets one axis of one tile.
    const auto profile = win::ProfileData::Parse("[WIDEFIELD_OFFSET_NORMAL]\n"
                                                 "X03=12\nX03Y05_X=-4\nY02=7\nY01=5\n"
                                                 "X01Y01_Y=2147483647\nX02Y01_Y=-9\n"
                                                 "[WIDEFIELD_OFFSET_LOW]\nX01=1000\n");
    const TileOffsets o = LoadTileOffsets(profile, l);
    struct Case {
        int column, row, dx, dy;
    };
    // Tile (0, 0) also shows that X01=1000 of the other section is ignored, as its x offset stays
    // 0.
    const Case cases[] = {
        {2, 0, 12, 5}, // column key, row key
        {2, 4, -4, 0}, // the tile key overrides the column key, in X only
        {2, 1, 12, 7}, // column and row keys add up
        {0, 0, 0, 5}, // 2147483647 is "not set"
        {1, 0, 0, -9}, // a tile key overrides the row key
        {5, 1, 0, 7}, // row key moves the row in Y only
        {14, 19, 0, 0}, // another section's keys are not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.column << "," << c.row);
        const StagePos plain = *TileStagePos(l, nullptr, c.column, c.row);
        EXPECT_EQ(TileStagePos(l, &o, c.column, c.row), (StagePos{plain.x + c.dx, plain.y + c.dy}));
    }

    // An offset that carries the position past 32 bits is a failed move, not a wrapped position.
    const TileOffsets huge = LoadTileOffsets(win::ProfileData::Parse("[WIDEFIELD_OFFSET_NORMAL]\nX01=2147483647\n"), l);
    EXPECT_FALSE(TileStagePos(l, &huge, 0, 0).has_value());
    EXPECT_TRUE(TileStagePos(l, &huge, 1, 0).has_value());
}

TEST(WideFieldGeometry, StageToTileClamps)
{
    const GridLayout l = Normal();
    struct Case {
        int x, y;
        Cell cell;
    };
    // Division by the step rounds down within the grid: 924 - 555 = 369 is still column 0 and 925
    // is column 1. Positions outside are pulled to the nearest edge cell, for each axis on its
    // own.
    const Case cases[] = {
        {555, 504, {0, 0}},     {554, 503, {0, 0}},         {924, 781, {0, 0}},         {925, 782, {1, 1}},
        {5735, 5786, {14, 19}}, {100000, 100000, {14, 19}}, {-100000, 100000, {0, 19}}, {3145, 3145, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(StageToTile(l, c.x, c.y), c.cell);
    }
}

TEST(WideFieldGeometry, CaptureOrderRunsColumnsAndRowsDownward)
{
    // The two corners may come in any order; here they become columns 2 to 4 and rows 5 to 6.
    const Selection s = NormaliseSelection({4, 5}, {2, 6});
    const std::vector<Cell> expected{{4, 6}, {4, 5}, {3, 6}, {3, 5}, {2, 6}, {2, 5}};
    EXPECT_EQ(CaptureOrder(s), expected);
}

TEST(WideFieldGeometry, FitBandAndHitTestEdges)
{
    ViewGeometry normal(Normal());
    EXPECT_EQ(normal.TileToView(0, 0).left, 100);
    EXPECT_EQ(normal.TileToView(0, 0).bottom, 600);
    EXPECT_EQ(normal.TileToView(14, 19).right, 700);
    EXPECT_EQ(normal.TileToView(14, 19).top, 0);
    ViewGeometry low(ChooseGridLayout(0, true));
    EXPECT_EQ(low.TileToView(0, 0).left, 100);
    // Nine columns of 67 pixels make 603, so the band runs from 100 to 703: its left edge is fixed
    // at 100, not centred anew for each layout.
    EXPECT_EQ(low.TileToView(8, 11).right, 703);

    struct Case {
        int x, y;
        std::optional<Cell> cell;
    };
    // The vertical results agree with (600 - y) / 30: y = 571 gives 29 / 30 = 0, y = 570 gives 1,
    // and y = 0 gives 20, one row too many. The side bands left of 100 and from 700 on belong to
    // no cell.
    const Case cases[] = {
        {100, 599, Cell{0, 0}},  {99, 599, std::nullopt}, {139, 599, Cell{0, 0}},   {140, 599, Cell{1, 0}},
        {100, 571, Cell{0, 0}},  {100, 570, Cell{0, 1}},  {699, 1, Cell{14, 19}},   {699, 0, std::nullopt},
        {700, 1, std::nullopt},  {400, -1, std::nullopt}, {800, 300, std::nullopt}, {400, 600, std::nullopt},
        {400, 300, Cell{7, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(normal.HitTestCell(c.x, c.y), c.cell);
    }
}

TEST(WideFieldGeometry, ZoomCentresTheStageCellAndKeepsTheCentre)
{
    const GridLayout l = Normal();
    // Cells far enough from the edges that neither bar clamps at 200.
    for (const Cell cell : {Cell{7, 10}, Cell{5, 12}, Cell{9, 6}}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell.column << "," << cell.row);
        ViewGeometry view(l);
        // The view starts at fit, so this first zoom takes the stage position to choose the cell
        // to centre on.
        view.SetZoom(400, *TileStagePos(l, nullptr, cell.column, cell.row));
        EXPECT_EQ(Centre(view.TileToView(cell.column, cell.row)), (Cell{400, 300}));
        EXPECT_EQ(view.HitTestCell(400, 300), cell);

        // Passing (0, 0) would move the view to the grid's corner if the stage were still used;
        // off fit the present centre is kept instead.
        view.SetZoom(200, {0, 0}); // the stage no longer matters off fit
        EXPECT_EQ(Centre(view.TileToView(cell.column, cell.row)), (Cell{400, 300}));

        view.SetZoom(100, {0, 0});
        EXPECT_EQ(view.TileToView(0, 0).left, 100);
    }
    // Zoom 2000 draws a 40 x 30 cell as 800 x 600 pixels.
    ViewGeometry view(l);
    view.SetZoom(2000, *TileStagePos(l, nullptr, 7, 10));
    const RECT r = view.TileToView(7, 10);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    // The browse area's rectangle spans its first and last cells.
    const RECT area = ViewGeometry(l).SelectionRect({2, 4, 5, 6});
    EXPECT_EQ(area.left, 180);
    EXPECT_EQ(area.right, 300);
    EXPECT_EQ(area.bottom, 450);
    EXPECT_EQ(area.top, 390);
    // The stage's field covers the rectangle of the tile at its grid position.
    const StagePos stage = *TileStagePos(l, nullptr, 7, 10);
    const RECT s = view.StageRect(stage.x, stage.y);
    EXPECT_EQ(s.left, r.left);
    EXPECT_EQ(s.bottom, r.bottom);
}

TEST(WideFieldGeometry, ScrollDirectionsAndBarSteps)
{
    struct Case {
        int direction, h, v;
    };
    // Directions go clockwise in steps of 45 degrees, starting with up at 0. A diagonal splits the
    // distance, 1000 * 0.7071 = 707 on each axis, so the speed is the same all round; 8 and -1
    // leave the bars alone.
    const Case cases[] = {
        {0, 15000, 14000}, {1, 15707, 14293}, {2, 16000, 15000}, {3, 15707, 15707}, {4, 15000, 16000},
        {5, 14293, 15707}, {6, 14000, 15000}, {7, 14293, 14293}, {8, 15000, 15000}, {-1, 15000, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        ViewGeometry view(Normal());
        view.SetZoom(400, {3145, 3145});
        view.SetPositions(15000, 15000);
        view.Scroll(c.direction, 1000);
        EXPECT_EQ(view.HPos(), c.h);
        EXPECT_EQ(view.VPos(), c.v);
    }

    struct Bar {
        bool horizontal;
        int code, h, v;
    };
    // Codes 0 and 1 move by 40 and codes 2 and 3 by 400, the even ones backward. Code 8 moves
    // nothing, and the other bar keeps its position.
    const Bar bars[] = {
        {true, 0, 14960, 15000},  {true, 1, 15040, 15000},  {true, 2, 14600, 15000},
        {false, 3, 15000, 15400}, {false, 8, 15000, 15000},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(testing::Message() << (b.horizontal ? "horizontal " : "vertical ") << b.code);
        ViewGeometry view(Normal());
        view.SetZoom(400, {3145, 3145});
        view.SetPositions(15000, 15000);
        view.BarStep(b.horizontal, b.code);
        EXPECT_EQ(view.HPos(), b.h);
        EXPECT_EQ(view.VPos(), b.v);
    }

    // The bars clamp to their range.
    ViewGeometry view(Normal());
    view.SetZoom(400, {3145, 3145});
    // A scroll of 707 would reach 30697 and -697, so both ends of the 0 to 30000 range are tested
    // at once.
    view.SetPositions(29990, 10);
    view.Scroll(1, 1000);
    EXPECT_EQ(view.HPos(), 30000);
    EXPECT_EQ(view.VPos(), 0);
}

TEST(WideFieldGeometry, DragStartsPastNinePixels)
{
    EXPECT_FALSE(IsDragDistance(9, 0)); // 81: still a click
    EXPECT_FALSE(IsDragDistance(7, 7)); // 98
    EXPECT_TRUE(IsDragDistance(10, 0)); // 100
    EXPECT_TRUE(IsDragDistance(-6, 8)); // 100
}

TEST(WideFieldGeometry, MagnifierCells)
{
    const GridLayout l = Normal();
    // Half a field, 185 x 139, is added because a tile's stage position stands for the lower left
    // corner of its rectangle.
    const StagePos centreOfTile{3145 + 185, 3284 + 139}; // centre of tile (7, 10)
    struct Case {
        int combo, k, cellHeight;
    };
    // An objective twice as strong draws its field 600 pixels high, so tiles twice their size.
    const Case cases[] = {{2000, 278, 600}, {4000, 139, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "combo " << c.combo);
        MagnifierGeometry m(l, c.combo, centreOfTile);
        EXPECT_EQ(m.PulsesPer600(), c.k);
        // The magnifier is centred on pixel 128. At 278 pulses per 600 pixels, 128 pixels are
        // about 59 pulses, well inside half a tile, so one cell fills the window.
        const Selection cells = m.VisibleCells();
        EXPECT_EQ(cells.firstColumn, 7);
        EXPECT_EQ(cells.lastColumn, 7);
        EXPECT_EQ(cells.firstRow, 10);
        EXPECT_EQ(cells.lastRow, 10);
        const RECT r = m.CellRect(7, 10);
        EXPECT_EQ(r.bottom - r.top, c.cellHeight);
        EXPECT_LT(r.left, 128);
        EXPECT_GT(r.right, 128);
    }
    // Around the grid's corner, the cells are clamped to the grid.
    MagnifierGeometry corner(l, 1000, {555, 504});
    const Selection cells = corner.VisibleCells();
    EXPECT_EQ(cells.firstColumn, 0);
    EXPECT_EQ(cells.firstRow, 0);
    EXPECT_EQ(cells.lastColumn, 0);
    EXPECT_EQ(cells.lastRow, 0);
    int px = 0, py = 0;
    corner.StageToPixel(555, 504, px, py);
    EXPECT_EQ(px, 128);
    EXPECT_EQ(py, 128);
}

TEST(WideFieldGeometry, CrossLineEnds)
{
    CDividedDish dish;
    // Each arm is 10000 pulses long from the centre (3145, 3145), in the order +x, +y, -x, -y.
    const StagePos straight[] = {{13145, 3145}, {3145, 13145}, {-6855, 3145}, {3145, -6855}};
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(AxisEndPoint(dish, d), straight[d]);
    }
    // In the view at fit, the cross meets at the view's centre.
    const ViewGeometry view(Normal());
    // At fit a pulse is 40 / 370 pixel across and 30 / 278 down, so the arms measure 1081 and 1079
    // pixels. Ends outside the window are not clipped, and +y points to smaller view y. The cross
    // sits half a cell from the raw position, 380 + 20 = 400, at the middle of the field.
    const Cell ends[] = {{1481, 300}, {400, -779}, {-681, 300}, {400, 1379}};
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        Cell end;
        view.CrossLineEnd(dish, d, end.column, end.row);
        EXPECT_EQ(end, ends[d]);
    }

    // A quarter turn takes +x to +y and +y to -x. The cosine of this angle is not exactly zero in
    // floating point, yet the end points must come out as exact integers.
    dish.angle = std::numbers::pi / 2;
    EXPECT_EQ(AxisEndPoint(dish, 0), (StagePos{3145, 13145}));
    EXPECT_EQ(AxisEndPoint(dish, 1), (StagePos{-6855, 3145}));
}

TEST(WideFieldGeometry, CompositeSizes)
{
    struct Case {
        Selection s;
        int width, height;
    };
    // N is the larger of the column and row counts, and each tile is scaled to 800 / N by 600 / N
    // in whole pixels. That is why three columns give 3 * 266 = 798 and not 800.
    const Case cases[] = {
        {{2, 4, 5, 6}, 798, 400}, // N = 3: 266 x 200 per tile
        {{3, 3, 7, 7}, 800, 600}, // one tile keeps its size
        {{0, 1, 0, 3}, 400, 600}, // N = 4: 200 x 150
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s.Columns() << " x " << c.s.Rows());
        const CompositeLayout comp = MakeCompositeLayout(c.s, 800, 600);
        EXPECT_EQ(comp.width, c.width);
        EXPECT_EQ(comp.height, c.height);
    }
    const CompositeLayout comp = MakeCompositeLayout({2, 4, 5, 6}, 800, 600);
    EXPECT_EQ(comp.X(2), 0);
    // Offsets count from the area's first cell, not from the grid's: column 4 is the third of the
    // area, so 2 * 266 = 532.
    EXPECT_EQ(comp.X(4), 532);
    EXPECT_EQ(comp.Y(5), 0); // the area's first row at the bottom
    EXPECT_EQ(comp.Y(6), 200);
}

TEST(WideFieldGeometry, RegistrationZStacks)
{
    struct Case {
        ZStackDefaults d;
        std::vector<int> z;
        int index;
    };
    // Heights rise in steps of 10 around 500, and the index points to 500 itself. With the third
    // flag on, the counts differ, 2 below and 3 above; with it off, 3 is used on both sides. If
    // either of the first two flags is off, only the base height remains.
    const Case cases[] = {
        {{true, true, true, 10, 3, 2}, {480, 490, 500, 510, 520, 530}, 2},
        {{true, true, false, 10, 3, 2}, {470, 480, 490, 500, 510, 520, 530}, 3},
        {{true, false, true, 10, 3, 2}, {500}, 0},
        {{false, true, true, 10, 3, 2}, {500}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "use " << c.d.use << " add " << c.d.add << " independent "
                                        << c.d.independent);
        const ZStack s = MakeRegistrationZStack(500, c.d);
        EXPECT_EQ(s.z, c.z);
        EXPECT_EQ(s.index, c.index);
    }
}

TEST(WideFieldGeometry, Registrable)
{
    const GridLayout l = Normal();
    // These points lie at (1, 1), on no tile, so only their number can influence the result. The
    // total has to stay below 100.
    const std::vector<RegisteredPoint> ninety(90, RegisteredPoint{0, 1, 1, 0x001});
    EXPECT_FALSE(IsRegistrable(l, nullptr, {0, 4, 0, 1}, ninety, 0, 0x001)); // 90 + 10
    EXPECT_TRUE(IsRegistrable(l, nullptr, {0, 2, 0, 2}, ninety, 0, 0x001)); // 90 + 9

    // Registering the same area twice: every cell already has a point with the same channels.
    const Selection area{3, 4, 6, 7};
    std::vector<RegisteredPoint> registered;
    EXPECT_TRUE(IsRegistrable(l, nullptr, area, registered, 0, 0x011));
    for (int c = 3; c <= 4; ++c)
        for (int r = 6; r <= 7; ++r) {
            // The points are stored without offsets, which the last two checks rely on.
            const StagePos p = *TileStagePos(l, nullptr, c, r);
            registered.push_back({0, p.x, p.y, 0x011});
        }
    EXPECT_FALSE(IsRegistrable(l, nullptr, area, registered, 0, 0x011));
    EXPECT_TRUE(IsRegistrable(l, nullptr, area, registered, 0, 0x111)); // other channel set
    EXPECT_TRUE(IsRegistrable(l, nullptr, area, registered, 2, 0x011)); // other well

    // Positions are compared with the offsets the registration used.
    const TileOffsets o = LoadTileOffsets(win::ProfileData::Parse("[WIDEFIELD_OFFSET_NORMAL]\nX04=3\n"), l);
    // X04 shifts column 3 by 3 pulses, so its tiles no longer match the stored points and may be
    // registered. Column 4 has no offset and still matches.
    EXPECT_TRUE(IsRegistrable(l, &o, {3, 3, 6, 7}, registered, 0, 0x011));
    EXPECT_FALSE(IsRegistrable(l, &o, {4, 4, 6, 7}, registered, 0, 0x011));
}
