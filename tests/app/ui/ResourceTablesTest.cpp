// The program's resource tables as the layer loads them.
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "res/StringTable.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Loads what the resource tables define through the same calls the program uses, and checks that
// something usable comes back. The first test installs the tables, then goes through dialog
// templates, bitmaps, the main icon and the title strings, and removes the tables at the end. The
// second reads the tables directly and needs neither the toolkit nor an installation, since it
// only counts ids.
TEST(ProgramResources, TemplatesBitmapsAndTitlesAreThere)
{
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    for (UINT id : {IDD_TEVOK_DIALOG, IDD_STATUS_MESSAGE, IDD_TIME_GRAPH}) {
        SCOPED_TRACE(id);
        EXPECT_NE(ui::FindDialogTemplate(id), nullptr);
    }
    // Every bitmap draws at its table size; picture buttons keep the key colour in their corners.
    for (std::size_t i = 0; i < ProgramResources().bitmapCount; ++i) {
        const ui::BitmapTemplate& e = ProgramResources().bitmaps[i];
        SCOPED_TRACE(e.id);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(e.id));
        EXPECT_EQ(bitmap.GetBitmapDimension(), CSize(e.width, e.height));
        if (e.shape == ui::BitmapShape::Rounded) {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CBitmap* old = dc.SelectObject(&bitmap);
            EXPECT_EQ(dc.GetPixel(0, 0), kButtonKeyColor);
            // Three rows above the bottom edge, in the middle, the face must already be painted:
            // for a 72 x 24 picture that is pixel (36, 21). Together with the corner check this
            // catches a picture filled with the key colour throughout.
            EXPECT_NE(dc.GetPixel(e.width / 2, e.height - 3), kButtonKeyColor);
            dc.SelectObject(old);
        }
    }
    const HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    ASSERT_NE(icon, nullptr) << "the main window's icon";
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap canvas;
        canvas.CreateCompatibleBitmap(&dc, 32, 32);
        CBitmap* old = dc.SelectObject(&canvas);
        // A known black ground, so that another colour at (16, 4) can only have come from the
        // icon.
        dc.FillSolidRect(0, 0, 32, 32, RGB(0, 0, 0));
        EXPECT_TRUE(dc.DrawIcon(0, 0, icon));
        EXPECT_NE(dc.GetPixel(16, 4), RGB(0, 0, 0)) << "drawn";
        dc.SelectObject(old);
    }
    EXPECT_EQ(LoadResourceString(IDS_TITLE_FIRST_EDITION), "Olvanis QX");
    EXPECT_EQ(LoadResourceString(IDS_TITLE_SECOND_EDITION), "Olvanis QZ");
    CString title;
    EXPECT_TRUE(title.LoadString(IDS_TITLE_SECOND_EDITION));
    EXPECT_EQ(title, "Olvanis QZ");
    ui::RemoveResources(&ProgramResources());
}

// The parts of the tables are written apart; an id drawn twice would show whichever comes first.
TEST(ProgramResources, EveryDialogAndBitmapIdIsDefinedOnce)
{
    const ui::ResourceTables& tables = ProgramResources();
    // Counts entries by id; a new key starts at 0, so an id listed twice ends at 2 and the loop
    // below names it.
    std::map<UINT, int> dialogs;
    for (std::size_t i = 0; i < tables.dialogCount; ++i)
        ++dialogs[tables.dialogs[i].id];
    std::map<UINT, int> bitmaps;
    for (std::size_t i = 0; i < tables.bitmapCount; ++i)
        ++bitmaps[tables.bitmaps[i].id];
    for (const auto& [id, count] : dialogs)
        EXPECT_EQ(count, 1) << "dialog template " << id;
    for (const auto& [id, count] : bitmaps)
        EXPECT_EQ(count, 1) << "bitmap " << id;
}

} // namespace
