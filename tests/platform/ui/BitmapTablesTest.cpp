// The layer's bitmap tables: ids no table holds, and the key colour a table names.
#include "UiTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The handler is a lambda without captures, so it reaches its list through this function's static
// instead of a local of the test.
std::vector<UINT>& ReportedMissing()
{
    static std::vector<UINT> ids;
    return ids;
}

TEST(BitmapTables, AnIdNoTableHoldsIsReportedToTheHandler)
{
    uitest::App();
    uitest::ScopedTestResources resources;
    // The static outlives a test, so entries of an earlier run are dropped first.
    ReportedMissing().clear();
    ui::SetMissingBitmapHandler([](UINT id) { ReportedMissing().push_back(id); });
    CBitmap known;
    EXPECT_TRUE(known.LoadBitmap(uitest::IDB_TEST_BUTTON));
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(9876));
    // Also keeps later failed loads from being written into this list: 9877 must not appear beside
    // 9876.
    ui::SetMissingBitmapHandler(nullptr);
    EXPECT_FALSE(missing.LoadBitmap(9877)) << "without a handler a miss is only a failed load";
    EXPECT_EQ(ReportedMissing(), std::vector<UINT>{9876});
}

TEST(BitmapTables, RoundedPicturesTakeTheKeyColourOfTheirTable)
{
    uitest::App();
    constexpr COLORREF kFace = RGB(90, 140, 200);
    static constexpr ui::BitmapTemplate kRounded[] = {{7001, 40, 20, ui::Glyph::None, ui::BitmapState::Normal,
                                                       ui::BitmapShape::Rounded, kFace, RGB(255, 255, 255), nullptr}};
    // In the first two cases the corner takes the named key. With CLR_INVALID the table names
    // none, and the corner shows the face colour.
    const struct {
        COLORREF key;
        COLORREF corner;
    } cases[] = {
        {RGB(0, 255, 0), RGB(0, 255, 0)}, {RGB(0xF1, 0xD6, 0xD2), RGB(0xF1, 0xD6, 0xD2)}, {CLR_INVALID, kFace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        ui::ResourceTables tables;
        tables.bitmaps = kRounded;
        tables.bitmapCount = 1;
        tables.keyColour = c.key;
        // The table is a local of this round, so it is removed again before the round ends.
        ui::InstallResources(&tables);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(7001));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        EXPECT_EQ(dc.GetPixel(0, 0), c.corner);
        // The last pixel of the 40 x 20 picture, the corner opposite to (0, 0).
        EXPECT_EQ(dc.GetPixel(39, 19), c.corner);
        dc.SelectObject(old);
        ui::RemoveResources(&tables);
    }
}

} // namespace
