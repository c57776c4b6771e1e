/*
 * Shows the document's captured stills as a resizable grid of thumbnails, working as a second view
 * of the capture strip. The grid stores no images: it asks for each cell through OnListCell, which
 * turns row and column into an index into the document's list and draws from the strip's image
 * list. Clicks, menus, saving, merging and deleting are passed to the strip. Refresh brings the
 * cell counts and buttons up to date after a change, while LayoutGrid sets the grid's size and
 * moves the buttons beside it.
 */
#include "GalleryDlg.h"

#include "AppMessages.h"
#include "CaptureStripDlg.h"
#include "CaptureStripRules.h"
#include "WaitUtil.h"

#include "model/ExperimentDoc.h"
#include "res/CaptureStripResourceIds.h"

#include <algorithm>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

} // namespace

GalleryFrameMetrics CurrentGalleryMetrics()
{
    return {GetSystemMetrics(SM_CXEDGE),  GetSystemMetrics(SM_CYEDGE),  GetSystemMetrics(SM_CXVSCROLL),
            GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME), GetSystemMetrics(SM_CYCAPTION)};
}

BEGIN_MESSAGE_MAP(CImageGalleryDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_WM_CONTEXTMENU()
ON_WM_SIZE()
ON_WM_SIZING()
ON_WM_GETMINMAXINFO()
ON_BN_CLICKED(IDC_STRIP_SAVE, OnSave)
ON_BN_CLICKED(IDC_STRIP_MERGE, OnMerge)
ON_BN_CLICKED(IDC_STRIP_TRASHBOX, OnTrashBox)
ON_COMMAND_RANGE(ID_THUMB_SAVE_THIS, ID_THUMB_DELETE_SELECTED, OnThumbnailCommand)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CImageGalleryDlg::CImageGalleryDlg(CCaptureStripDlg* strip)
    : CBaseDialog(IDD_IMAGE_GALLERY, strip), m_pStrip(strip), m_white(kWhite)
{ }

CImageGalleryDlg::~CImageGalleryDlg() = default;

BOOL CImageGalleryDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (m_pMainDlg)
        if (CWnd* main = m_pStrip ? m_pStrip->GetParent() : nullptr) {
            SetIcon(main->GetIcon(TRUE), TRUE);
            SetIcon(main->GetIcon(FALSE), FALSE);
        }
    m_grid.SubclassDlgItem(IDC_STRIP_LIST, this);
    if (m_pStrip)
        m_grid.SetImageList(&m_pStrip->Images(), LVSIL_SMALL);
    m_grid.LoadBitmap(IDB_STRIP_MAGNIFIER);
    const struct {
        CHoverButton* button;
        int id;
        UINT normal, pressed, hover, disabled;
        const char* tip;
    } buttons[] = {
        {&m_save, IDC_STRIP_SAVE, IDB_STRIP_SAVE, IDB_STRIP_SAVE_PRESSED, IDB_STRIP_SAVE, IDB_STRIP_SAVE_DISABLED,
         "save"},
        {&m_merge, IDC_STRIP_MERGE, IDB_STRIP_MERGE, IDB_STRIP_MERGE_PRESSED, IDB_STRIP_MERGE, IDB_STRIP_MERGE_DISABLED,
         "merge"},
        {&m_trash, IDC_STRIP_TRASHBOX, IDB_STRIP_TRASH, IDB_STRIP_TRASH_PRESSED, IDB_STRIP_TRASH,
         IDB_STRIP_TRASH_DISABLED, "delete"},
        {&m_close, IDOK, IDB_GALLERY_CLOSE, IDB_GALLERY_CLOSE_PRESSED, IDB_GALLERY_CLOSE, IDB_GALLERY_CLOSE, "Close"},
    };
    for (const auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        b.button->LoadBitmaps(b.normal, b.pressed, b.hover, b.disabled);
        b.button->SetToolTipText(b.tip);
        b.button->SetBackgroundColor(kWhite);
    }
    // Opens at 5 columns by 4 rows. The grid and buttons must be subclassed by now, since
    // LayoutGrid moves them and does nothing without a grid window.
    LayoutGrid(5, 4, true);
    Refresh();
    if (m_pStrip)
        m_pStrip->UpdateMergeButton();
    return TRUE;
}

BOOL CImageGalleryDlg::PreTranslateMessage(MSG* msg)
{
    // Return is swallowed because it would otherwise act as IDOK, which here is the Close button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    if (msg->message == WM_LBUTTONDOWN && msg->hwnd == m_grid.m_hWnd)
        ::SetFocus(msg->hwnd);
    return CBaseDialog::PreTranslateMessage(msg);
}

int CImageGalleryDlg::ImageCount() const
{
    if (!m_pDocument)
        return 0;
    auto lists = m_pDocument->Lists();
    return lists->captureImages.GetSize();
}

// Cells are filled row by row: with 5 columns, row 2 and column 3 give index 13, which is -1 if
// there are only 13 images. ImageCount takes the document lock, so callers here ask for the index
// before locking the lists themselves.
int CImageGalleryDlg::ImageAt(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_columns)
        return -1;
    const int index = row * m_columns + column;
    return index < ImageCount() ? index : -1;
}

void CImageGalleryDlg::UpdateColumns()
{
    const int images = ImageCount();
    // Fewer images than columns get only as many list columns as there are images, but at least
    // one. Three images in a layout of 5 columns give 3.
    const int wanted = std::max(1, std::min(m_columns, images));
    // m_gridColumns counts the columns the control really has. Removing and adding at the right
    // end keeps the remaining indices valid.
    while (m_gridColumns > wanted)
        m_grid.DeleteColumn(--m_gridColumns);
    while (m_gridColumns < wanted)
        m_grid.InsertColumn(m_gridColumns++, "", LVCFMT_CENTER, kGalleryCell);
    m_grid.SetItemCount(GalleryRows(images, m_columns));
}

void CImageGalleryDlg::LayoutGrid(int columns, int rows, bool start)
{
    if (!m_grid.GetSafeHwnd())
        return;
    m_columns = std::max(1, columns);
    m_rows = std::max(1, rows);
    UpdateColumns();
    const GalleryFrameMetrics m = CurrentGalleryMetrics();
    // Room for both borders, the vertical scroll bar and whole cells. The scroll bar's width is
    // reserved even when it is not showing, so that it never covers a column.
    const int width = 2 * m.cxEdge + m.cxVScroll + kGalleryCell * m_columns + 1;
    const int height = kGalleryCell * m_rows + 2 * m.cyEdge + 1;
    m_grid.MoveWindow(8, 8, width, height);
    // Keeps each button's own size and moves it into the column right of the grid.
    auto place = [&](CHoverButton& button, int y) {
        CRect r;
        button.GetWindowRect(&r);
        button.MoveWindow(width + 16, y, r.Width(), r.Height());
    };
    place(m_save, 8);
    place(m_merge, 51);
    place(m_trash, 94);
    place(m_close, height - 27);
    // Only the opening layout sets the window's size. Clearing m_laidOut makes OnSize skip the
    // message that this causes, which would otherwise start a second layout from inside this one.
    if (start) {
        m_laidOut = false;
        SetClientSize(*this, width + 59, height + 16);
    }
    m_laidOut = true;
}

void CImageGalleryDlg::OnSize(UINT type, int cx, int cy)
{
    CBaseDialog::OnSize(type, cx, cy);
    // Ignores sizes that arrive before the first layout is done, and the zero size of a minimized
    // window, so the columns and rows survive until it is restored.
    if (!m_laidOut || cx <= 0 || cy <= 0)
        return;
    const GalleryCells cells = GalleryCellsForClient(cx, cy, CurrentGalleryMetrics());
    // Passes false because the window already has its new size; setting it again from here would
    // send another size message.
    LayoutGrid(cells.columns, cells.rows, false);
    m_grid.Invalidate();
}

void CImageGalleryDlg::OnSizing(UINT edge, RECT* rect)
{
    const GalleryFrameMetrics m = CurrentGalleryMetrics();
    const GalleryCells cells = SnapGalleryCells(rect->right - rect->left, rect->bottom - rect->top, m);
    const int width = GalleryWindowWidth(cells.columns, m);
    const int height = GalleryWindowHeight(cells.rows, m);
    // The dragged edge moves and the opposite one stays fixed. Dragging the left edge with right
    // at 900 and a snapped width of 500 puts left at 400. Dragging only the top or bottom still
    // snaps the width, from the left.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        rect->left = rect->right - width;
    else
        rect->right = rect->left + width;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        rect->top = rect->bottom - height;
    else
        rect->bottom = rect->top + height;
}

void CImageGalleryDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    const GalleryFrameMetrics m = CurrentGalleryMetrics();
    info->ptMinTrackSize = POINT{GalleryMinTrackWidth(m), GalleryMinTrackHeight(m)};
}

void CImageGalleryDlg::Refresh()
{
    if (!m_grid.GetSafeHwnd())
        return;
    UpdateColumns();
    m_grid.Invalidate();
    // Save and delete need at least one selected image, and the search stops at the first. The
    // merge button is not decided here; it is switched through EnableMerge.
    bool selected = false;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        for (int i = 0; i < lists->captureImages.GetSize() && !selected; ++i)
            selected = lists->captureImages[i].selected != 0;
    }
    m_save.EnableWindow(selected ? TRUE : FALSE);
    m_trash.EnableWindow(selected ? TRUE : FALSE);
}

void CImageGalleryDlg::EnableMerge(BOOL enable)
{
    // The call may come before the button is subclassed or after its window is gone.
    if (m_merge.GetSafeHwnd())
        m_merge.EnableWindow(enable);
}

LRESULT CImageGalleryDlg::OnListCell(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<CListCellInfo*>(lParam);
    const int index = ImageAt(info->GetItem(), info->GetSubItem());
    // Cells past the last image leave the request untouched and so get no picture.
    if (index < 0 || !m_pStrip || !m_pDocument)
        return 0;
    auto lists = m_pDocument->Lists();
    info->imageIndex = index;
    info->imageList = &m_pStrip->Images();
    info->imageOverlay = true;
    // The frame marks a selected image. The flag is read from the document on each request, so a
    // change shows as soon as the grid is repainted.
    info->imageFrame = lists->captureImages[index].selected != 0;
    return 0;
}

LRESULT CImageGalleryDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const auto* hit = reinterpret_cast<const CellHit*>(lParam);
    // Only a hit on the picture itself counts, not one on the empty part of a cell. The position
    // within the hit goes along to the strip.
    if (!hit || !hit->onImage || !m_pStrip)
        return 0;
    const int index = ImageAt(hit->item, hit->subItem);
    if (index >= 0) {
        m_pStrip->ClickThumbnail(index, hit->x, hit->y);
        m_grid.Invalidate();
    }
    return 0;
}

void CImageGalleryDlg::OnContextMenu(CWnd*, CPoint point)
{
    CRect gridRect;
    m_grid.GetWindowRect(&gridRect);
    if (!gridRect.PtInRect(point) || !m_pStrip)
        return;
    // The menu point is in screen coordinates, which suits the rectangle test above and the
    // strip's menu, but the cell hit test needs client coordinates.
    CPoint client(point);
    m_grid.ScreenToClient(&client);
    CellHit hit{};
    if (!m_grid.HitTestCell(client, hit))
        return;
    const int index = ImageAt(hit.item, hit.subItem);
    if (index >= 0)
        m_pStrip->ShowThumbnailMenu(index, point);
    m_grid.Invalidate();
}

void CImageGalleryDlg::OnThumbnailCommand(UINT id)
{
    // The menu's command reaches the strip; one sent here goes the same way.
    if (m_pStrip)
        m_pStrip->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    // SendMessage returns only after the strip has handled the command, so this sees the resulting
    // list and selection.
    Refresh();
}

void CImageGalleryDlg::OnSave()
{
    if (m_pStrip)
        m_pStrip->SaveImages();
}

void CImageGalleryDlg::OnMerge()
{
    if (m_pStrip)
        m_pStrip->MergeImages();
}

void CImageGalleryDlg::OnTrashBox()
{
    if (m_pStrip)
        m_pStrip->DeleteSelected(FALSE);
    // A deletion can shorten the list and empty the selection, so the columns, rows and buttons
    // are worked out again.
    Refresh();
}

HBRUSH CImageGalleryDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The brush belongs to m_white, which lives as long as the dialog object; Windows does not
    // delete a brush returned here. It matches the white set as the buttons' background.
    if (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_BTN)
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CImageGalleryDlg::OnDestroy()
{
    // Brings m_gridColumns back to 0, so that a dialog created again from this object starts with
    // a count that fits its new, empty list control.
    while (m_gridColumns > 0)
        m_grid.DeleteColumn(--m_gridColumns);
    // The image list is the strip's.
    if (m_grid.GetSafeHwnd())
        m_grid.SetImageList(nullptr, LVSIL_SMALL);
    CBaseDialog::OnDestroy();
}
