// The wide-field view's window: zoom and scroll messages, clicks and drags on the simulated stage,
// the painted mosaic, and pictures to look at under the build's screenshots folder.
#include "WideFieldViewFixture.h"

#include "GuideDlg.h"
#include "res/ListResourceIds.h"

#include "imaging/CxImage.h"

using namespace wfviewtest;
using namespace widefield;

namespace {

// Constant-grey frames for filling the store directly.
class GreyFrames : public TileDevices {
public:
    // Always reports success and ignores the position, so the store can capture a tile with no
    // stage behind it.
    bool MoveToTile(int, int, int, bool) override { return true; }
    bool CaptureImage(int, TileFrame& frame) override
    {
        frame.width = 640;
        frame.height = 480;
        frame.bytes = 640 * 480 * 2;
        // Samples are 16 bits wide with the grey in the high byte: 0x60 becomes 0x6000. The paint
        // test expects 0x60 back in each colour channel, so the low byte plays no part. The byte
        // count above is 640 * 480 * 2 = 614400 to match.
        frame.samples.assign(640 * 480, std::uint16_t(value << 8));
        return true;
    }
    int value = 0x60;
};

// Packs x into the low word and y into the high word, as mouse messages carry client coordinates.
// Each is cut to 16 bits.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// The centre of a cell's rectangle in the view.
CPoint CellCentre(const WideFieldDlg& dlg, int column, int row)
{
    // The rectangle follows the current zoom and scroll position, so a point taken before a zoom
    // must not be reused after it.
    const RECT r = dlg.View().TileToView(column, row);
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void SaveShot(HWND hwnd, const std::string& name)
{
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(hwnd);
    // A fatal assertion in a helper leaves only the helper: without a picture no file is written,
    // but the calling test goes on.
    ASSERT_FALSE(shot.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/" + name + ".png"));
}

} // namespace

TEST_F(WideFieldViewTest, ZoomShowsTheBarsWhichMoveTheViewAndFitHidesThem)
{
    Open();
    CScrollBar* h = static_cast<CScrollBar*>(m_dlg->GetDlgItem(IDC_WIDEFIELD_HSCROLL));
    CScrollBar* v = static_cast<CScrollBar*>(m_dlg->GetDlgItem(IDC_WIDEFIELD_VSCROLL));
    CWnd* magnifier = m_dlg->GetDlgItem(IDC_WIDEFIELD_MAGNIFIER);
    EXPECT_FALSE(h->IsWindowVisible());
    EXPECT_TRUE(magnifier->IsWindowEnabled());

    m_dlg->SetZoom(400);
    EXPECT_TRUE(h->IsWindowVisible() && h->IsWindowEnabled());
    EXPECT_TRUE(v->IsWindowVisible());
    EXPECT_FALSE(magnifier->IsWindowEnabled()) << "the magnifier works at fit only";
    // The bar holds the view's own position without any scaling, which is why the loop below can
    // compare the two directly.
    EXPECT_EQ(h->GetScrollPos(), m_dlg->View().HPos());
    EXPECT_EQ(v->GetScrollPos(), m_dlg->View().VPos());

    const struct {
        bool horizontal;
        UINT code;
        int pos;
        int delta;
        bool thumb; // the position is the thumb's
    } rows[] = {
        {true, SB_LINEDOWN, 0, 40, false},    {true, SB_LINEUP, 0, -40, false},
        {false, SB_PAGEDOWN, 0, 400, false},  {false, SB_PAGEUP, 0, -400, false},
        {true, SB_THUMBTRACK, 1234, 0, true}, {false, SB_THUMBPOSITION, 20000, 0, true},
        {true, SB_ENDSCROLL, 0, 0, false},
    };
    // The rows share one view, so each starts where the previous one left it; that is why the
    // position is read again before every message. The line and page rows need free room in their
    // direction, as clamping at an end would shorten the step.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.horizontal << " code " << row.code);
        CScrollBar* bar = row.horizontal ? h : v;
        const int before = row.horizontal ? m_dlg->View().HPos() : m_dlg->View().VPos();
        // The low word is the scroll code and the high word the thumb position, so a position sent
        // this way has to fit 16 bits, as 1234 and 20000 do.
        m_dlg->SendMessage(row.horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(row.code, row.pos),
                           reinterpret_cast<LPARAM>(bar->m_hWnd));
        const int after = row.horizontal ? m_dlg->View().HPos() : m_dlg->View().VPos();
        EXPECT_EQ(after, row.thumb ? row.pos : before + row.delta);
        EXPECT_EQ(bar->GetScrollPos(), after);
    }

    // The main window forwards the wheel without a bar.
    const int v0 = m_dlg->View().VPos();
    // The last vertical row left the position at 20000, so one page up gives 19600. The floor at 0
    // matters only if the rows are changed to end within 400 of the top.
    m_dlg->SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(m_dlg->View().VPos(), std::max(v0 - 400, 0));

    m_dlg->SetZoom(100);
    EXPECT_FALSE(h->IsWindowVisible());
    EXPECT_FALSE(v->IsWindowEnabled());
    EXPECT_TRUE(magnifier->IsWindowEnabled());
}

TEST_F(WideFieldViewTest, ZoomFromFitCentresTheStagesCell)
{
    Open();
    // With false the tile's position comes without the offsets that the click test asks for with
    // true. The result is an optional, so the cell has to lie inside the grid.
    const StagePos tile = *m_dlg->GetTileStagePos(4, 9, false);
    ASSERT_EQ(m_mic->MoveAbsoluteXY(tile.x, tile.y, 0, -1), S_OK);
    // The move and this read come before the zoom, because leaving fit picks the centre from where
    // the stage is at that moment.
    ASSERT_EQ(m_mic->GetMicroscopeData(FALSE), S_OK);
    m_dlg->SetZoom(400);
    const std::optional<Cell> centre = m_dlg->View().HitTestCell(400, 300);
    ASSERT_TRUE(centre);
    EXPECT_EQ(*centre, (Cell{4, 9}));
}

TEST_F(WideFieldViewTest, AClickMovesTheStageToTheTileAndADragPicksTheBrowseArea)
{
    Open();
    NavWnd* nav = m_dlg->GetNavWnd();
    ASSERT_TRUE(nav);

    // A press that moves 9 pixels is still a click: the stage goes to the tile with its offsets.
    const CPoint p = CellCentre(*m_dlg, 5, 7);
    // SendMessage returns after the window has handled the message, so the results can be checked
    // straight after the release.
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(p.x + 9, p.y));
    nav->SendMessage(WM_LBUTTONUP, 0, At(p.x + 9, p.y));
    const StagePos target = *m_dlg->GetTileStagePos(5, 7, true);
    EXPECT_EQ(m_hostDouble->stageMoves, 1);
    EXPECT_EQ(m_mic->m_state.x.load(), target.x);
    EXPECT_EQ(m_mic->m_state.y.load(), target.y);

    // Ten pixels make a drag: the browse area runs from the pressed cell to the last cell reached,
    // also when the button comes up outside the grid; the stage stays.
    const CPoint a = CellCentre(*m_dlg, 2, 3);
    const CPoint b = CellCentre(*m_dlg, 4, 6);
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(a.x, a.y));
    nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(a.x + 10, a.y));
    nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(b.x, b.y));
    nav->SendMessage(WM_LBUTTONUP, 0, At(50, b.y)); // left of the grid
    // Still the one move made by the click above; a drag taken for a click would make it 2.
    EXPECT_EQ(m_hostDouble->stageMoves, 1);
    const Selection s = m_dlg->GetSelection();
    EXPECT_EQ(s.firstColumn, 2);
    EXPECT_EQ(s.lastColumn, 4);
    EXPECT_EQ(s.firstRow, 3);
    EXPECT_EQ(s.lastRow, 6);
    // State 1 marks cells inside the browse area, columns 2 to 4 and rows 3 to 6. Cell (3, 5) is
    // inside, (1, 5) is one column too far left and (3, 7) one row too far on.
    EXPECT_EQ(m_dlg->Store().GetCellState(3, 5), 1);
    EXPECT_EQ(m_dlg->Store().GetCellState(1, 5), 0);
    EXPECT_EQ(m_dlg->Store().GetCellState(3, 7), 0);

    // While a capture runs the view takes no mouse input.
    m_dlg->SetIdleControls(FALSE);
    // This is the point whose click moved the stage earlier, so an unchanged count shows that the
    // input was ignored.
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    nav->SendMessage(WM_LBUTTONUP, 0, At(p.x, p.y));
    EXPECT_EQ(m_hostDouble->stageMoves, 1);
}

TEST_F(WideFieldViewTest, ADoubleClickReturnsToLiveAfterMountingTheShownWell)
{
    Open();
    NavWnd* nav = m_dlg->GetNavWnd();
    const CPoint p = CellCentre(*m_dlg, 1, 1);
    nav->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(p.x, p.y));
    EXPECT_EQ(m_services.CallsOf("ShowWideField").size(), 1u);
    EXPECT_TRUE(m_services.CallsOf("SendDish").empty()) << "well 0 is never sent";
    // At fit the grid starts at x 100, so x 20 hits no cell and the count stays at 1.
    nav->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(20, 20)); // outside every cell
    EXPECT_EQ(m_services.CallsOf("ShowWideField").size(), 1u);
}

TEST_F(WideFieldViewTest, PaintDrawsTilesByStateInsideTheFitBand)
{
    Open();
    GreyFrames frames;
    ASSERT_EQ(m_dlg->Store().CaptureTileChannel(frames, 3, 4, 1, nullptr), CaptureResult::Stored);
    // The test sets the state itself after storing the image. Grey from the image needs both: (6,
    // 6) gets the state alone and is drawn in a flat colour.
    m_dlg->Store().SetCellState(3, 4, 2);
    m_dlg->Store().SetCellState(6, 6, 2); // captured without an image: dark grey
    m_dlg->Store().SetCellState(8, 8, 0);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, kViewWidth, kViewHeight);
    CBitmap* old = dc.SelectObject(&bitmap);
    // The fill is a colour no cell is drawn in, so a pixel that still has it was not painted.
    dc.FillSolidRect(CRect(0, 0, kViewWidth, kViewHeight), RGB(1, 2, 3));
    m_dlg->PaintView(dc);
    const struct {
        Cell cell;
        COLORREF colour;
    } rows[] = {
        {{3, 4}, RGB(0x60, 0x60, 0x60)},
        {{6, 6}, RGB(128, 128, 128)},
        {{8, 8}, RGB(255, 255, 255)},
        {{10, 2}, RGB(192, 192, 192)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.cell.column << "," << row.cell.row);
        const CPoint c = CellCentre(*m_dlg, row.cell.column, row.cell.row);
        EXPECT_EQ(dc.GetPixel(c.x, c.y), row.colour);
    }
    EXPECT_EQ(dc.GetPixel(50, 300), RGB(1, 2, 3)) << "nothing is drawn outside x 100..700 at fit";
    EXPECT_EQ(dc.GetPixel(750, 300), RGB(1, 2, 3));
    // The bitmap is destroyed before the device context, being declared later, so it has to be
    // selected out first.
    dc.SelectObject(old);
}

TEST_F(WideFieldViewTest, MagnifierFollowsTheMouseAndHidesWhenItLeaves)
{
    Open();
    NavZoomDlg* zoom = m_dlg->GetNavZoom();
    ASSERT_TRUE(zoom && zoom->GetZoomWnd());
    CRect client;
    zoom->GetClientRect(client);
    EXPECT_EQ(client.Width(), NavZoomDlg::kSize);
    EXPECT_EQ(client.Height(), NavZoomDlg::kSize);

    CButton* button = static_cast<CButton*>(m_dlg->GetDlgItem(IDC_WIDEFIELD_MAGNIFIER));
    // The notification goes straight to the dialog, as the button would send it to its parent when
    // clicked.
    m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_WIDEFIELD_MAGNIFIER, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button->m_hWnd));
    ASSERT_TRUE(m_dlg->IsMagnifierMode());
    NavWnd* nav = m_dlg->GetNavWnd();
    // No button flag is set, so this is plain hovering and not part of a drag.
    nav->SendMessage(WM_MOUSEMOVE, 0, At(400, 300));
    EXPECT_TRUE(zoom->IsWindowVisible());
    EXPECT_EQ(zoom->GetZoomWnd()->m_centre, m_dlg->View().ViewToStageGrid(400, 300));
    // No stage move while the magnifier is on.
    nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(400, 300));
    nav->SendMessage(WM_LBUTTONUP, 0, At(400, 300));
    EXPECT_EQ(m_hostDouble->stageMoves, 0);
    // Taken from the host window, and before the leave message below hides the magnifier.
    SaveShot(m_host->m_hWnd, "widefield_magnifier");

    nav->SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(zoom->IsWindowVisible());
    // Leaving fit releases the button.
    m_dlg->SetZoom(200);
    EXPECT_EQ(button->GetCheck(), BST_UNCHECKED);
    EXPECT_FALSE(m_dlg->IsMagnifierMode());
}

TEST_F(WideFieldViewTest, GuideMapFollowsTheGridTheTilesAndTheVisibleArea)
{
    GuideDlg guide;
    guide.m_pMainDlg = &m_services;
    guide.m_pDocument = &m_doc;
    ASSERT_TRUE(guide.Create(IDD_GUIDE, m_host.get()));
    // The guide has to be registered before Open, since the checks right after it expect the grid
    // and cell states to have arrived already.
    m_services.guidePanel = &guide;
    Open(12, true);
    EXPECT_EQ(guide.m_columns, 6);
    EXPECT_EQ(guide.m_rows, 8);
    EXPECT_EQ(guide.m_wideFieldX1, 975);
    EXPECT_EQ(guide.m_wideFieldY1, 863);
    // Cells count from 1, so (6, 8) is the last one of the 6 by 8 grid and gives the guide's far
    // corner.
    const StagePos far = *m_dlg->GetTileStagePos(6, 8, false);
    EXPECT_EQ(guide.m_wideFieldX2, far.x);
    EXPECT_EQ(guide.m_wideFieldY2, far.y);
    EXPECT_EQ(guide.m_cells[2][3], 1);

    GreyFrames frames;
    ASSERT_EQ(m_dlg->Store().CaptureTileChannel(frames, 2, 3, 1, nullptr), CaptureResult::Stored);
    m_dlg->Store().SetCellState(2, 3, 2);
    // The store was changed directly, so the guide is told to fetch the states again. Its cells
    // are indexed by column, then row; the neighbour (2, 4) keeps 1.
    m_dlg->UpdateGuideBrowseArea();
    EXPECT_EQ(guide.m_cells[2][3], 2);
    EXPECT_EQ(guide.m_cells[2][4], 1);

    m_dlg->SetZoom(1200);
    EXPECT_TRUE(guide.m_browseShown);
    // The guide's first corner is the bottom left of the view: x 0 and the full height.
    const StagePos low = m_dlg->View().ViewToStageGrid(0, kViewHeight);
    EXPECT_EQ(guide.m_browseX1, low.x);
    EXPECT_EQ(guide.m_browseY1, low.y);
    m_dlg->SetZoom(100);
    EXPECT_FALSE(guide.m_browseShown);
    // The services still point to the local guide, so the dialog goes first, while the guide's
    // window exists.
    m_dlg->DestroyWindow();
    guide.DestroyWindow();
}
