// The zoom lists, fit percents, combo texts, re-mapping and the image rectangle.
#include "ViewerZoom.h"

#include <gtest/gtest.h>

using namespace viewer_zoom;

// Each row gives the first percent, the entry count and the fit percent of one list. Entries climb
// in steps of 5 to 400, so a list starting at 25 has (400 - 25) / 5 + 1 = 76 entries. The fit
// percent lies below the first entry in every row. Codes 9 and -1 expect the same values as 0 and
// 1.
TEST(ViewerZoom, ListsAndFitPercentsPerCodeAndLayout)
{
    struct Case {
        int code;
        bool enlarged;
        int first;
        int length;
        int fit;
    };
    const Case cases[] = {
        {2, false, 25, 76, 19}, {2, true, 45, 72, 39},  {3, false, 50, 71, 47}, {4, true, 100, 61, 99},
        {5, false, 25, 76, 23}, {5, true, 55, 70, 49},  {0, false, 40, 73, 38}, {1, true, 85, 64, 79},
        {9, false, 40, 73, 38}, {-1, true, 85, 64, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " enlarged " << c.enlarged);
        EXPECT_EQ(ListLength(c.code, c.enlarged), c.length);
        EXPECT_EQ(ListPercent(c.code, c.enlarged, 0), c.first);
        EXPECT_EQ(ListPercent(c.code, c.enlarged, c.length - 1), 400);
        EXPECT_EQ(FitPercent(c.code, c.enlarged), c.fit);
        // An index outside the list is held to its ends.
        EXPECT_EQ(ListPercent(c.code, c.enlarged, c.length + 5), 400);
        EXPECT_EQ(ListPercent(c.code, c.enlarged, -3), c.first);
    }
}

TEST(ViewerZoom, ComboTextsStartWithTheFitEntry)
{
    // The fit entry takes position 0, so the 73 list entries become 74 texts and list index n sits
    // at combo position n + 1. Position 13 is thus index 12, 40 + 12 * 5 = 100. Shorter numbers
    // are padded with a space to three digits.
    const auto texts = ComboTexts(0, false);
    ASSERT_EQ(texts.size(), 74u);
    EXPECT_EQ(texts[0], " 38%");
    EXPECT_EQ(texts[1], " 40%");
    EXPECT_EQ(texts[13], "100%");
    EXPECT_EQ(texts.back(), "400%");
    EXPECT_EQ(ComboTexts(4, true)[0], " 99%");
    // " 40%" on 800 x 600 in four panes is 105 % of the fit size.
    EXPECT_EQ(RelativeZoom(40, FitPercent(0, false)), 105);
    // 400 * 100 / 39 is 1025.6, so this also pins that the fraction is dropped, not rounded.
    EXPECT_EQ(RelativeZoom(400, FitPercent(2, true)), 1025);
}

TEST(ViewerZoom, RemapAcrossLayouts)
{
    struct Case {
        const char* what;
        int index, code;
        bool wasEnlarged, enlarged, changed;
        int wantIndex, wantPercent;
    };
    // Index -1 stands for fit. On a layout change the expected percent is kept if the new list has
    // it, else the list's first entry is taken: 50% becomes 100%, while 100% returns to index 10
    // of the list starting at 50.
    const Case cases[] = {
        {"fit stays fit at the new layout's fit", -1, 3, false, true, true, -1, 99},
        {"50% on 640x480 enlarged maps to 100%", 0, 3, false, true, true, 0, 100},
        {"100% back to four panes maps to 100%", 0, 3, true, false, true, 10, 100},
        {"enlarged small image at entry 0 becomes fit", 0, 3, true, true, false, -1, 99},
        {"enlarged 800x600 at entry 0 becomes fit", 0, 0, true, true, false, -1, 79},
        {"enlarged 1600x1200 at entry 0 stays", 0, 2, true, true, false, 0, 45},
        {"25% on 1600x1200 enlarged maps to 45%", 0, 2, false, true, true, 0, 45},
        {"plain refresh keeps the entry", 3, 0, false, false, false, 3, 55},
        {"an index past the list is held to its end", 200, 0, false, false, false, 72, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Remap r = RemapIndex(c.index, c.code, c.wasEnlarged, c.enlarged, c.changed);
        EXPECT_EQ(r.index, c.wantIndex);
        EXPECT_EQ(r.percent, c.wantPercent);
    }
}

TEST(ViewerZoom, ImageRectangleAtZoomAndScroll)
{
    struct Case {
        const char* what;
        int w, h, r, sh, sv;
        RECT want;
    };
    // At r 200 a 636 x 477 pane holds a 1272 x 954 image, centred at left -(1272 - 636) / 2 =
    // -318. Scroll 480 moves it by another 318 to -636, where the right edges meet; -480 brings
    // left to 0. The vertical half of 477 is cut to 238.
    const Case cases[] = {
        {"fit fills the pane", 304, 228, 100, 0, 0, {0, 0, 304, 228}},
        {"scroll ignored at or below fit", 304, 228, 100, 480, -480, {0, 0, 304, 228}},
        {"r 200 scrolled fully left", 636, 477, 200, -480, 0, {0, -238, 1272, 716}},
        {"r 200 scrolled fully right", 636, 477, 200, 480, 0, {-636, -238, 636, 716}},
        {"r 200 scrolled to the bottom", 636, 477, 200, 0, 480, {-318, -477, 954, 477}},
        {"r 200 centred", 636, 477, 200, 0, 0, {-318, -238, 954, 716}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT rect = ImageRect(c.w, c.h, c.r, c.sh, c.sv);
        EXPECT_EQ(rect.left, c.want.left);
        EXPECT_EQ(rect.top, c.want.top);
        EXPECT_EQ(rect.right, c.want.right);
        EXPECT_EQ(rect.bottom, c.want.bottom);
    }
}
