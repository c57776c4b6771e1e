// Icons from the installed tables: loaded once and shared, set on a window (the previous one comes
// back, the top-level window shows it), drawn onto a DC with their transparent corners.
#include "UiTestSupport.h"

#include <QIcon>

#include <gtest/gtest.h>

namespace {

constexpr UINT IDI_TEST = 9700;
constexpr UINT IDI_OTHER = 9701;

const ui::IconTemplate kIcons[] = {
    {IDI_TEST, 32, ui::Glyph::Eye, RGB(40, 90, 170), RGB(255, 255, 255)},
    {IDI_OTHER, 16, ui::Glyph::Dot, RGB(200, 60, 40), RGB(255, 255, 0)},
};

// The tables hold a pointer to kIcons and a count, so the array has to live as long as they are
// installed. Both are static for that reason.
ui::ResourceTables IconTables()
{
    ui::ResourceTables t;
    t.icons = kIcons;
    t.iconCount = std::size(kIcons);
    return t;
}
const ui::ResourceTables kTables = IconTables();

class Icons : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        ui::InstallResources(&kTables);
    }
    // Removal takes the same address that was installed, which is why kTables is one fixed object
    // and not a temporary.
    void TearDown() override { ui::RemoveResources(&kTables); }
    CWinApp app;
};

TEST_F(Icons, LoadingGivesOneSharedIconPerIdAndNullForAnUnknownId)
{
    const HICON icon = app.LoadIcon(IDI_TEST);
    ASSERT_NE(icon, nullptr);
    // Repeated loads give the same handle, so handles can be compared to tell icons apart.
    EXPECT_EQ(app.LoadIcon(IDI_TEST), icon);
    EXPECT_NE(app.LoadIcon(IDI_OTHER), icon);
    EXPECT_EQ(app.LoadIcon(9799), nullptr);
}

TEST_F(Icons, SetIconReturnsThePreviousOneOfTheSameSizeAndShowsOnTheTopLevelWindow)
{
    CWnd top;
    ASSERT_TRUE(
        top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0));
    const HICON big = app.LoadIcon(IDI_TEST);
    const HICON small = app.LoadIcon(IDI_OTHER);
    // The big and the small icon have separate slots, and each first SetIcon returns null. Later
    // calls return what their own slot held: putting small into the big slot gives back big, after
    // which both slots hold small and both must be cleared.
    EXPECT_EQ(top.SetIcon(big, TRUE), nullptr);
    EXPECT_EQ(top.SetIcon(small, FALSE), nullptr) << "the small icon is kept apart from the big one";
    EXPECT_EQ(top.GetIcon(TRUE), big);
    EXPECT_EQ(top.GetIcon(FALSE), small);
    EXPECT_EQ(top.SetIcon(small, TRUE), big);
    EXPECT_EQ(top.GetIcon(TRUE), small);
    EXPECT_FALSE(uitest::WidgetOf(top.m_hWnd)->windowIcon().isNull());
    EXPECT_EQ(top.SetIcon(nullptr, TRUE), small);
    EXPECT_EQ(top.SetIcon(nullptr, FALSE), small);
    EXPECT_TRUE(uitest::WidgetOf(top.m_hWnd)->windowIcon().isNull()) << "no icon left to show";
    top.DestroyWindow();
}

TEST_F(Icons, DrawIconPaintsThePictureAndLeavesTheCornersAsTheyWere)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 48, 48);
    CBitmap* old = dc.SelectObject(&bitmap);
    const COLORREF back = RGB(0xE9, 0xEF, 0xF0);
    dc.FillSolidRect(0, 0, 48, 48, back);
    // The pixel checks below have to hold with an XOR pen mode selected on the DC.
    dc.SetROP2(R2_XORPEN);
    EXPECT_TRUE(dc.DrawIcon(CPoint(8, 8), app.LoadIcon(IDI_TEST)));
    EXPECT_FALSE(dc.DrawIcon(0, 0, nullptr));

    // The 32-pixel icon drawn at (8, 8) covers 8 to 39 in both directions. So x = 4 and (44, 44)
    // lie outside it, and (12, 24) is four pixels inside its left edge.
    EXPECT_EQ(dc.GetPixel(8, 8), back) << "the tile's rounded corner is transparent";
    EXPECT_EQ(dc.GetPixel(4, 24), back) << "left of the icon";
    EXPECT_NE(dc.GetPixel(12, 24), back) << "the tile itself";
    EXPECT_EQ(dc.GetPixel(44, 44), back) << "below and right of its 32 pixels";
    // The bitmap is destroyed before the DC, because it was declared later, and GDI requires it to
    // be deselected first.
    dc.SelectObject(old);
}

} // namespace
