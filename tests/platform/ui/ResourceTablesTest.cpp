/*
 * Tests lookup of resources by id, first in the program's own tables and then in small test
 * tables. It covers dialogs, bitmaps and strings that must be present, the handler that hears of a
 * missing bitmap, and the key colour that fills the corners of rounded pictures. Tables are
 * installed before anything is loaded and removed afterwards, so that one test's ids don't answer
 * for another's.
 */
#include "UiTestSupport.h"

#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgramResources, TemplatesBitmapsAndTitlesAreThere)
{
    uitest::App();
    ui::InstallResources(&ProgramResources());
    for (UINT id : {IDD_TEVOK_DIALOG, IDD_STATUS_MESSAGE}) {
        SCOPED_TRACE(id);
        EXPECT_NE(ui::FindDialogTemplate(id), nullptr);
    }
    // Every bitmap draws at its table size; picture buttons keep the key colour in their corners.
    for (std::size_t i = 0; i < kBitmapTemplateCount; ++i) {
        const ui::BitmapTemplate& e = kBitmapTemplates[i];
        SCOPED_TRACE(e.id);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(e.id));
        EXPECT_EQ(bitmap.GetBitmapDimension(), CSize(e.width, e.height));
        if (e.shape == ui::BitmapShape::Rounded) {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            // Pixels can be read only while the bitmap is selected into a device context. The old
            // bitmap is selected back afterwards, because a selected bitmap can't be deleted.
            CBitmap* old = dc.SelectObject(&bitmap);
            EXPECT_EQ(dc.GetPixel(0, 0), kButtonKeyColor);
            // Probes the middle column near the lower edge, away from the corners: a 48 by 30
            // picture would be read at (24, 27).
            EXPECT_NE(dc.GetPixel(e.width / 2, e.height - 3), kButtonKeyColor);
            dc.SelectObject(old);
        }
    }
    EXPECT_EQ(LoadResourceString(IDS_TITLE_FIRST_EDITION), "Olvanis QX");
    EXPECT_EQ(LoadResourceString(IDS_TITLE_SECOND_EDITION), "Olvanis QZ");
    CString title;
    // Loads the same title through CString, so both routes to the string table must agree.
    EXPECT_TRUE(title.LoadString(IDS_TITLE_SECOND_EDITION));
    EXPECT_EQ(title, "Olvanis QZ");
    ui::RemoveResources(&ProgramResources());
}

// The handler below captures nothing, so it needs a place with static storage to leave the ids.
std::vector<UINT>& ReportedMissing()
{
    static std::vector<UINT> ids;
    return ids;
}

TEST(BitmapTables, AnIdNoTableHoldsIsReportedToTheHandler)
{
    uitest::App();
    uitest::ScopedTestResources resources;
    // The list outlives a test run, so entries from a repeated run in the same process have to go
    // first.
    ReportedMissing().clear();
    ui::SetMissingBitmapHandler([](UINT id) { ReportedMissing().push_back(id); });
    CBitmap known;
    // A successful load must not be reported; the final comparison, which allows only 9876, would
    // show it.
    EXPECT_TRUE(known.LoadBitmap(uitest::IDB_TEST_BUTTON));
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(9876));
    ui::SetMissingBitmapHandler(nullptr);
    EXPECT_FALSE(missing.LoadBitmap(9877)) << "without a handler a miss is only a failed load";
    EXPECT_EQ(ReportedMissing(), std::vector<UINT>{9876});
}

TEST(BitmapTables, RoundedPicturesTakeTheKeyColourOfTheirTable)
{
    uitest::App();
    constexpr COLORREF kFace = RGB(90, 140, 200);
    // Static, because the installed tables refer to this array by pointer.
    static constexpr ui::BitmapTemplate kRounded[] = {
        {7001, 40, 20, ui::Glyph::None, ui::BitmapState::Normal, ui::BitmapShape::Rounded, kFace, RGB(255, 255, 255), nullptr}};
    // With a valid key the corners take that key. CLR_INVALID means that the table has none, and
    // the corners then keep the face colour.
    const struct {
        COLORREF key;
        COLORREF corner;
    } cases[] = {{RGB(0, 255, 0), RGB(0, 255, 0)}, {RGB(0xF1, 0xD6, 0xD2), RGB(0xF1, 0xD6, 0xD2)}, {CLR_INVALID, kFace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        ui::ResourceTables tables;
        tables.bitmaps = kRounded;
        tables.bitmapCount = 1;
        tables.keyColour = c.key;
        ui::InstallResources(&tables);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(7001));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        EXPECT_EQ(dc.GetPixel(0, 0), c.corner);
        // The last pixel of the 40 by 20 picture, so the opposite corner is checked too.
        EXPECT_EQ(dc.GetPixel(39, 19), c.corner);
        dc.SelectObject(old);
        // Must happen in every pass: the installed address belongs to a local of this loop body,
        // and the next pass defines 7001 again with another key.
        ui::RemoveResources(&tables);
    }
}

} // namespace
