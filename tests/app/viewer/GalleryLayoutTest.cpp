// The gallery's grid arithmetic: rows for a number of images, the grid from the client size, and
// the cells a frame drag snaps to.
#include "GalleryLayout.h"

#include <gtest/gtest.h>

namespace {

constexpr GalleryFrameMetrics kMetrics{2, 2, 17, 4, 4, 23};

TEST(GalleryLayout, SevenImagesInFiveColumnsTakeTwoRows)
{
    EXPECT_EQ(GalleryRows(7, 5), 2);
    EXPECT_EQ(GalleryRows(5, 5), 1);
    EXPECT_EQ(GalleryRows(0, 5), 0);
    EXPECT_EQ(GalleryRowOf(6, 5), 1);
    EXPECT_EQ(GalleryColumnOf(6, 5), 1);
    EXPECT_EQ(GalleryRowOf(4, 5), 0);
    EXPECT_EQ(GalleryColumnOf(4, 5), 4);
}

TEST(GalleryLayout, GridFromTheClientSize)
{
    // The start layout: 5 x 4 cells in a grid of W x H, the client W + 59 by H + 16.
    const int gridWidth = 2 * 2 + 17 + 145 * 5 + 1;
    const int gridHeight = 145 * 4 + 2 * 2 + 1;
    const GalleryCells start = GalleryCellsForClient(gridWidth, gridHeight, kMetrics);
    EXPECT_EQ(start.columns, 5);
    EXPECT_EQ(start.rows, 4);
    const GalleryCells tiny = GalleryCellsForClient(10, 10, kMetrics);
    EXPECT_EQ(tiny.columns, 1);
    EXPECT_EQ(tiny.rows, 1);
}

TEST(GalleryLayout, ADragSnapsToWholeCellsNeverUnderTwoByTwo)
{
    const int widthParts = 2 * 4 + 2 * 2 + 17 + 60;
    const int heightParts = 2 * 4 + 23 + 2 * 2 + 17;
    auto width = [&](double cells) { return widthParts + static_cast<int>(cells * 145); };
    auto height = [&](double cells) { return heightParts + static_cast<int>(cells * 145); };
    const struct {
        const char* what;
        int w, h;
        int columns, rows;
    } cases[] = {
        {"3.6 cells snap up", width(3.6), height(3.6), 4, 4},   {"3.4 cells snap down", width(3.4), height(3.4), 3, 3},
        {"exactly 5 x 4", width(5), height(4), 5, 4},           {"1.9 cells keep 2", width(1.9), height(1.9), 2, 2},
        {"1 cell keeps 2", width(1), height(1), 2, 2},          {"nothing keeps 2", 0, 0, 2, 2},
        {"2.51 cells snap up", width(2.51), height(2.2), 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GalleryCells cells = SnapGalleryCells(c.w, c.h, kMetrics);
        EXPECT_EQ(cells.columns, c.columns);
        EXPECT_EQ(cells.rows, c.rows);
        EXPECT_EQ(GalleryWindowWidth(cells.columns, kMetrics), widthParts + 145 * c.columns);
        EXPECT_EQ(GalleryWindowHeight(cells.rows, kMetrics), heightParts + 145 * c.rows);
    }
    EXPECT_EQ(GalleryMinTrackWidth(kMetrics), 17 + 2 * (2 + 4) + 205);
    EXPECT_EQ(GalleryMinTrackHeight(kMetrics), 23 + 2 * (2 + 4) + 162);
}

} // namespace
