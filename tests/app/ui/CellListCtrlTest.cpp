// The cell list against a parent that fills the cells: requests, drawing colours, clicks, header
// right clicks and redraws of visible rows only.
#include "AppMessages.h"
#include "AppTestResources.h"
#include "CellListCtrl.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace apptest;

// Owner of the list that supplies cell contents and logs what the list asks for and reports. Each
// request gets a default text made from row and column, then the fill hook may change the record,
// so a test sets only what it is about.
class ListParent : public CWnd {
public:
    std::vector<std::pair<int, int>> asked;
    std::vector<WPARAM> askedBy;
    std::vector<CellHit> opened;
    std::vector<HeaderClick> headerClicks;
    int clicks = 0;
    // Runs last on each request and may be empty. It can override the default text as well as
    // flags, images and colours.
    std::function<void(CListCellInfo&)> fill;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_TEVOK_LIST_CELL: {
            auto* info = reinterpret_cast<CListCellInfo*>(lParam);
            // Logged before fill runs and with repeats kept, so asked shows the list's own
            // requests in order.
            asked.emplace_back(info->GetItem(), info->GetSubItem());
            askedBy.push_back(wParam);
            char text[32];
            std::snprintf(text, sizeof(text), "R%dC%d", info->GetItem(), info->GetSubItem());
            info->text = text;
            if (fill)
                fill(*info);
            return 0;
        }
        // The record behind lParam belongs to the sender, so it is copied and can be examined
        // after the message has returned.
        case WM_TEVOK_LIST_OPEN_ITEM: opened.push_back(*reinterpret_cast<CellHit*>(lParam)); return 0;
        case WM_TEVOK_LIST_HEADER_RCLICK: headerClicks.push_back(*reinterpret_cast<HeaderClick*>(lParam)); return 0;
        // Clicks are only counted; the break passes the notification on to the base class, unlike
        // the three list messages, which end here with 0.
        case WM_NOTIFY:
            if (reinterpret_cast<NMHDR*>(lParam)->code == NM_CLICK)
                ++clicks;
            break;
        default: break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CellList : public ::testing::Test {
protected:
    // Creates an owner-data list, which stores a row count but no texts, so what it shows has to
    // come from the parent. The parent therefore exists first. The image list is filled here but
    // attached only by the test that needs it.
    void SetUp() override
    {
        ui::test::StartToolkit();
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0));
        HWND hwnd = ::CreateWindowEx(
            0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0, 360, 200,
            parent.m_hWnd, reinterpret_cast<void*>(static_cast<intptr_t>(40)), nullptr, nullptr);
        ASSERT_TRUE(list.SubclassWindow(hwnd));
        list.InsertColumn(0, "Point", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Image", LVCFMT_LEFT, 120);
        list.SetItemCount(5);
        images.Create(8, 8, ILC_COLOR24, 1, 1);
        CBitmap dot;
        dot.LoadBitmap(IDB_OVERLAY);
        // CLR_NONE adds the picture without a transparent colour.
        images.Add(&dot, CLR_NONE);
        ui::test::Flush();
    }
    // Gives client coordinates of the list, the same ones Click and Pixel take. For column 0 a
    // native list view returns the bounds of the whole row, so use its left, top, bottom or height
    // but not its width.
    CRect Cell(int item, int sub) const
    {
        CRect rect;
        list.GetSubItemRect(item, sub, LVIR_BOUNDS, rect);
        return rect;
    }
    void Click(CPoint client)
    {
        ui::test::Click(list.m_hWnd, client);
        ui::test::Flush();
    }
    COLORREF Pixel(CPoint client) const { return ui::test::Grab(list.m_hWnd).Pixel(client.x, client.y); }

    ScopedAppTestResources resources;
    ListParent parent;
    CCellListCtrl list;
    CImageList images;
};

TEST_F(CellList, AsksItsParentForEveryCellItDrawsAndForDisplayTexts)
{
    // Drops the requests made while SetUp drew the list, so those checked below belong to this one
    // grab.
    parent.asked.clear();
    ui::test::Grab(list.m_hWnd);
    // A set, because a cell may be asked for more than once in one drawing.
    const std::set<std::pair<int, int>> asked(parent.asked.begin(), parent.asked.end());
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 2; ++col)
            EXPECT_TRUE(asked.count({row, col})) << row << "," << col;
    for (WPARAM by : parent.askedBy)
        EXPECT_EQ(by, reinterpret_cast<WPARAM>(list.m_hWnd));
    // Reading a text from outside goes through the parent as well, which is where R2C1 is made up.
    EXPECT_EQ(list.GetItemText(2, 1), "R2C1");
}

// Separates two things that are easy to mix up: whether a cell counts as selected, and whether it
// is drawn in the highlight colour. The first case has both columns selected yet drawn in the
// window colour, because plain stays set.
TEST_F(CellList, SelectionColoursFollowPlainAndFullRowSelect)
{
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetFocus();
    ui::test::Flush();
    // Focus is checked first because a list view without it commonly shows its selection in
    // another colour, which would spoil the comparison with COLOR_HIGHLIGHT.
    ASSERT_EQ(CWnd::GetFocus(), &list);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF selected = ::GetSysColor(COLOR_HIGHLIGHT);
    const struct {
        const char* name;
        bool fullRow;
        bool clearPlain;
        COLORREF sub0;
        COLORREF sub1;
        bool selected0;
        bool selected1;
    } cases[] = {
        {"a record left as reset stays unselected-looking", true, false, window, window, true, true},
        {"plain cleared, full row: both columns", true, true, selected, selected, true, true},
        {"plain cleared, no full row: the other column is never selected", false, true, window, window, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.SetExtendedStyle(c.fullRow ? LVS_EX_FULLROWSELECT : 0);
        parent.fill = [&](CListCellInfo& info) {
            if (c.clearPlain)
                info.plain = false;
            // An empty text leaves bare background at the sampled point, 40 pixels in and halfway
            // down, so no letter can hide the colour.
            info.text.clear();
        };
        EXPECT_EQ(list.GetCellInfo(1, 0).IsSelected(), c.selected0);
        EXPECT_EQ(list.GetCellInfo(1, 1).IsSelected(), c.selected1);
        const CRect c0 = Cell(1, 0);
        const CRect c1 = Cell(1, 1);
        EXPECT_EQ(Pixel(CPoint(c0.left + 40, c0.top + c0.Height() / 2)), c.sub0);
        EXPECT_EQ(Pixel(CPoint(c1.left + 40, c1.top + c1.Height() / 2)), c.sub1);
    }
}

// Column 0 gets a check box and column 1 a left-aligned image, so one set of clicks covers both
// kinds of hit and a miss for each.
TEST_F(CellList, ClicksReportTheCellItsCheckBoxAndTheImageOffset)
{
    list.SetImageList(&images, LVSIL_SMALL);
    parent.fill = [](CListCellInfo& info) {
        if (info.GetSubItem() == 0)
            info.hasCheckBox = true;
        else
            info.imageIndex = 0, info.centreImage = false;
    };
    // Measured after the image list is attached, since a small image list can change the row
    // height.
    const CRect c0 = Cell(2, 0);
    const CRect c1 = Cell(3, 1);
    // Asks the layout function where the image goes, with the same settings that fill gives the
    // cell: no check box, an 8 x 8 image, not centred. The test then needs no pixel positions of
    // its own.
    const CellLayout image = LayoutCell(c1, false, false, true, CSize(8, 8), false);

    Click(CPoint(c0.left + 3, c0.top + 3));
    Click(CPoint(c0.left + 60, c0.top + 3));
    // Three right of and two below the image's corner, which must come back as x = 3 and y = 2:
    // the offset is counted from the image and not from the cell.
    Click(CPoint(image.image.left + 3, image.image.top + 2));
    Click(CPoint(c1.left + 90, c1.top + 2));
    ASSERT_EQ(parent.opened.size(), 4u);
    EXPECT_EQ(parent.opened[0].item, 2);
    EXPECT_EQ(parent.opened[0].subItem, 0);
    EXPECT_EQ(parent.opened[0].onCheckBox, 1);
    EXPECT_EQ(parent.opened[1].onCheckBox, 0) << "beside the square";
    EXPECT_EQ(parent.opened[2].item, 3);
    EXPECT_EQ(parent.opened[2].subItem, 1);
    EXPECT_EQ(parent.opened[2].onImage, 1);
    EXPECT_EQ(parent.opened[2].x, 3);
    EXPECT_EQ(parent.opened[2].y, 2);
    EXPECT_EQ(parent.opened[3].onImage, 0);
    EXPECT_EQ(parent.clicks, 4) << "the parent still gets the usual notification";

    parent.opened.clear();
    // There are five rows, so row 4 is the last and 15 pixels below it is empty list area.
    Click(CPoint(20, Cell(4, 0).bottom + 15));
    EXPECT_TRUE(parent.opened.empty()) << "a click below the last row sends nothing";
}

TEST_F(CellList, HeaderRightClickReportsTheColumnOrMinusOne)
{
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    const struct {
        int x;
        int column;
    } cases[] = {{30, 0}, {150, 1}, {300, -1}};
    // Both columns are 120 wide, so column 0 covers 0 to 119 and column 1 covers 120 to 239. 150
    // falls into column 1, while 300 lies beyond both and gives -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        parent.headerClicks.clear();
        ui::test::Click(header->m_hWnd, {c.x, 5}, ui::test::Button::Right);
        ui::test::Flush();
        ASSERT_EQ(parent.headerClicks.size(), 1u);
        EXPECT_EQ(parent.headerClicks[0].column, c.column);
        // The click is made in header coordinates but reported in screen coordinates, so the
        // expected point is converted.
        POINT global{c.x, 5};
        header->ClientToScreen(&global);
        EXPECT_EQ(parent.headerClicks[0].x, global.x);
        EXPECT_EQ(parent.headerClicks[0].y, global.y);
    }
}

TEST_F(CellList, RedrawOfARangeTouchesOnlyTheVisibleRows)
{
    list.SetItemCount(1000);
    ui::test::Flush();
    // Scrolls away from the top so that rows are hidden above as well as below; otherwise clipping
    // at the start of the range would go untested.
    list.EnsureVisible(120, FALSE);
    ui::test::Flush();
    const int top = list.GetTopIndex();
    // One past the last full row, as the row at the bottom edge may be partly visible.
    const int last = top + list.GetCountPerPage();
    ASSERT_GT(top, 0);
    // The cells need a check box, or there would be nothing to redraw in them.
    parent.fill = [](CListCellInfo& info) { info.hasCheckBox = true; };
    parent.asked.clear();
    list.RedrawCellChecks(0, 500, 0, TRUE);
    // Nothing is flushed after the redraw, so the requests must have come within the call itself.
    ASSERT_FALSE(parent.asked.empty());
    for (const auto& [item, sub] : parent.asked) {
        EXPECT_GE(item, top);
        EXPECT_LE(item, last);
        EXPECT_EQ(sub, 0);
    }
    parent.asked.clear();
    list.RedrawCellImages(600, 700, 1, TRUE);
    EXPECT_TRUE(parent.asked.empty()) << "a range wholly outside the visible rows";
    // An empty list has no visible row to clip to, and the call must still ask for nothing.
    list.SetItemCount(0);
    list.RedrawCellChecks(0, 10, 0, TRUE);
    EXPECT_TRUE(parent.asked.empty());
}

TEST_F(CellList, HoveringNeverMakesAHotItem)
{
    ui::test::MoveMouse(list.m_hWnd, {20, Cell(0, 0).top + 5});
    ui::test::Flush();
    EXPECT_EQ(list.GetHotItem(), -1);
}

TEST_F(CellList, TooltipIsTheCellsTextUpToEightyCharacters)
{
    // The limit counts characters. In the fourth case each final letter takes two bytes in UTF-8,
    // so 79 + 2 characters are 83 bytes, and the cut to 80 characters leaves 81 bytes. A cut at 80
    // bytes would split the letter.
    const std::string eighty(80, 'x');
    const struct {
        const char* name;
        std::string tip;
        std::string shown;
    } cases[] = {
        {"short", "Dish 3", "Dish 3"},
        {"exactly eighty", eighty, eighty},
        {"longer is cut", eighty + "yz", eighty},
        {"cut by characters, not bytes", std::string(79, 'a') + "\xC3\xA9\xC3\xA9", std::string(79, 'a') + "\xC3\xA9"},
        {"empty: nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows other than 1 answer with a different text, so a tooltip taken from the wrong row is
        // noticed.
        parent.fill = [&](CListCellInfo& info) { info.tooltipText = info.GetItem() == 1 ? c.tip : "other"; };
        const CRect cell = Cell(1, 1);
        ui::test::MoveMouse(list.m_hWnd, {cell.left + 5, cell.top + 3});
        // The pointer is placed and the move handled before the text is requested, so the list has
        // the pointer over this cell when asked.
        ui::test::Flush();
        for (const UINT code : {TTN_NEEDTEXT, TTN_NEEDTEXTW}) {
            NMTTDISPINFO disp{};
            disp.hdr.hwndFrom = list.m_hWnd;
            disp.hdr.idFrom = 1 * 1000 + 1 + 1;
            disp.hdr.code = code;
            list.SendMessage(WM_NOTIFY, disp.hdr.idFrom, reinterpret_cast<LPARAM>(&disp));
            // The structure starts zeroed, so a pointer here was set by the list. This holds for
            // the empty tooltip too, which must be an empty string and not null.
            ASSERT_NE(disp.lpszText, nullptr);
            EXPECT_EQ(std::string(disp.lpszText), c.shown);
        }
    }
}

TEST(CellLayoutRules, SquaresImagesAndText)
{
    // The cell is 50 wide and 17 high, and the square takes the height as its side. The middle is
    // at x = 35, so 17 splits into 8 to the left and 9 to the right: 27 to 44.
    const CRect cell(10, 0, 60, 17);
    const CellLayout centred = LayoutCell(cell, true, true, false, CSize(), false);
    EXPECT_EQ(centred.checkBox, CRect(35 - 8, 0, 35 + 9, 17)) << "the odd pixel to the right";
    // The clickable area starts at the cell's left edge, so the gap of 17 pixels before the
    // centred square counts as the check box.
    EXPECT_EQ(centred.checkArea, CRect(10, 0, 44, 17));
    EXPECT_EQ(centred.text.left, 44);

    const CellLayout left = LayoutCell(cell, true, false, true, CSize(16, 24), false);
    EXPECT_EQ(left.checkBox, CRect(10, 0, 27, 17));
    // The image follows the square at 27 and is 16 wide, so it ends at 43, where the text begins.
    // Its height of 24 is cut down to the cell's 17.
    EXPECT_EQ(left.image, CRect(27, 0, 43, 17)) << "clipped to the cell, not above its top";
    EXPECT_EQ(left.text.left, 43);

    const CellLayout plainImage = LayoutCell(cell, false, false, true, CSize(8, 8), true);
    // Centring leaves out the first pixel column: 49 pixels from x = 11, and (49 - 8) / 2 is 20,
    // so the image runs from 31 to 39. Down the cell, (17 - 8) / 2 gives 4.
    EXPECT_EQ(plainImage.image, CRect(11 + (49 - 8) / 2, 4, 11 + (49 - 8) / 2 + 8, 12));

    EXPECT_EQ(LayoutCell(cell, false, false, false, CSize(), false).text, cell);
    // Each ampersand is doubled, pairs included, since text drawing on Windows takes a single one
    // as an underline mark.
    EXPECT_EQ(EscapeAmpersands("Cells & dishes &&"), "Cells && dishes &&&&");

    CListCellInfo info;
    info.item = 4;
    info.subItem = 2;
    info.plain = false;
    info.text = "x";
    // Reset keeps the cell's address and puts the rest checked here back to defaults, so one
    // record can be reused without traces of the last answer.
    info.Reset();
    EXPECT_EQ(info.GetItem(), 4);
    EXPECT_EQ(info.GetSubItem(), 2);
    EXPECT_TRUE(info.plain);
    EXPECT_TRUE(info.text.empty());
    EXPECT_EQ(info.overlayCorner, 3);
    EXPECT_EQ(info.imageBlendStyle, 4);
}

} // namespace
