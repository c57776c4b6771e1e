// The tile-order preview: the numbering of each order type and the preview area's shape, then the
// control painted offscreen.
#include "TileGridWnd.h"

#include "PanelHost.h"

#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The numbers of a grid read row by row from the top left.
std::vector<int> Numbers(int type, int columns, int rows)
{
    std::vector<int> numbers;
    // Rows are the outer loop, so the number of cell (c, r) lands at index r * columns + c. In a 4
    // x 3 grid the first cell of the second row is index 4, where type 2 expects 8.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            numbers.push_back(TileOrderNumber(type, columns, rows, c, r));
    return numbers;
}

TEST(TileOrder, EachTypeNumbersTheGridInItsOrder)
{
    // Types 1 and 2 count from the top row, 3 and 4 from the bottom one; 2 and 4 turn round at
    // each row. For type 4 the direction follows the distance from the bottom, so 2 x 4 reads 1 2
    // in the last row, 4 3 above it, then 5 6, then 8 7.
    const struct {
        int type, columns, rows;
        std::vector<int> numbers;
    } rows[] = {
        {1, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, 4, 3, {1, 2, 3, 4, 8, 7, 6, 5, 9, 10, 11, 12}},
        {3, 4, 3, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
        {4, 4, 3, {9, 10, 11, 12, 8, 7, 6, 5, 1, 2, 3, 4}},
        {2, 3, 2, {1, 2, 3, 6, 5, 4}},
        {4, 3, 2, {6, 5, 4, 1, 2, 3}},
        {2, 1, 3, {1, 2, 3}},
        {4, 2, 4, {8, 7, 5, 6, 4, 3, 1, 2}},
        {3, 1, 1, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << ", " << row.columns << " x " << row.rows);
        EXPECT_EQ(Numbers(row.type, row.columns, row.rows), row.numbers);
    }
}

TEST(TileOrder, OutsideTheGridOrAnUnknownTypeHasNoNumber)
{
    // Real numbers start at 1, so 0 can stand for no number. The cases sit just past each limit:
    // types 0 and 5 around 1 to 4, column 3 of a grid three wide, row -1, and a grid without
    // columns.
    EXPECT_EQ(TileOrderNumber(0, 3, 3, 0, 0), 0);
    EXPECT_EQ(TileOrderNumber(5, 3, 3, 0, 0), 0);
    EXPECT_EQ(TileOrderNumber(1, 3, 3, 3, 0), 0);
    EXPECT_EQ(TileOrderNumber(1, 3, 3, 0, -1), 0);
    EXPECT_EQ(TileOrderNumber(1, 0, 3, 0, 0), 0);
}

TEST(TileOrder, ThePreviewAreaIsTheCentredFourByThreeNarrowedToTheCounts)
{
    // The largest centred 4:3 area is found first: 300 x 150 gives 200 x 150 from x 50. The side
    // with the smaller count then shrinks by smaller / larger, about the centre: 4 x 2 in 400 x
    // 300 keeps 2/4 of the height, y 75 to 225.
    const struct {
        CRect client;
        int columns, rows;
        CRect area;
    } rows[] = {
        {CRect(0, 0, 300, 150), 3, 3, CRect(50, 0, 250, 150)},
        {CRect(0, 0, 400, 400), 3, 3, CRect(0, 50, 400, 350)},
        {CRect(0, 0, 400, 300), 4, 2, CRect(0, 75, 400, 225)},
        {CRect(0, 0, 400, 300), 2, 4, CRect(100, 0, 300, 300)},
        {CRect(10, 20, 410, 320), 1, 1, CRect(10, 20, 410, 320)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.client.Width() << " x " << row.client.Height() << ", " << row.columns
                                        << " x " << row.rows);
        EXPECT_EQ(TileGridArea(row.client, row.columns, row.rows), row.area);
    }
}

TEST(TileGridWnd, PaintsTheGroundOutsideAndWhiteCellsInside)
{
    panelstest::PanelHost host;
    TileGridWnd grid;
    ASSERT_TRUE(grid.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 160), &host.main, 1558));
    grid.SetOrder(kTileOrderTopSerpentine, 4, 3);
    ui::test::Flush();
    const ui::test::Picture picture = ui::test::Grab(grid.GetSafeHwnd());
    // 300 x 150 gives the 4:3 area x 50..250, narrowed for 4 x 3 to y 19..131: cells of 50 x 37.
    EXPECT_EQ(picture.Pixel(10, 75), RGB(247, 252, 253));
    EXPECT_EQ(picture.Pixel(290, 75), RGB(247, 252, 253));
    // This x lies within the area's columns, so the ground colour here comes from the narrowing in
    // height: y 10 is above the area's top at 19.
    EXPECT_EQ(picture.Pixel(53, 10), RGB(247, 252, 253));
    EXPECT_EQ(picture.Pixel(53, 22), RGB(255, 255, 255));
    EXPECT_EQ(picture.Pixel(100, 75), RGB(0, 0, 0)); // a column line
    EXPECT_TRUE(panelstest::SaveScreenshot(grid.GetSafeHwnd(), "tile_grid_type2_4x3"));
    grid.DestroyWindow();
}

} // namespace
