/*
 * Shows the registered points in a virtual list and carries out the edits made there. The list
 * control stores no texts; it asks for each cell through a message, and the answer is read from
 * the document at that moment. An edit changes the document's points inside a short block, then
 * redraws the list and tells the guide, the setting panel and the main window. The document and
 * main window pointers must be set before the panel is shown or edited.
 */
#include "SettingPointListDlg.h"

#include "AppMessages.h"
#include "ListPane.h"
#include "ExperimentDoc.h"
#include "MainWindowServices.h"
#include "GuideDlg.h"
#include "PointInfoDlg.h"
#include "PointListRules.h"
#include "TimeLapseSettingDlg.h"
#include "res/ListResourceIds.h"

namespace {

constexpr COLORREF kEvenRowColor = RGB(233, 239, 240);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNoFill = static_cast<COLORREF>(-1);
constexpr int kImageDeletable = 0;
constexpr int kImageLocked = 1;
constexpr int kExecuteColumn = 0;
constexpr int kDeleteColumn = 2;

} // namespace

BEGIN_MESSAGE_MAP(SettingPointListDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_NOTIFY(NM_CLICK, IDC_POINT_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_POINT_LIST, OnListDoubleClick)
ON_BN_CLICKED(IDC_LIST_CLEAR, OnClear)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

SettingPointListDlg::SettingPointListDlg(CWnd* parent) : CBaseDialog(IDD_SETTING_POINT_LIST, parent)
{
    // Made once and kept as a member, because OnCtlColor hands out its handle while the window
    // paints.
    m_background.CreateSolidBrush(kWhite);
}

SettingPointListDlg::~SettingPointListDlg() = default;

BOOL SettingPointListDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // The controls exist only after the base call has created the dialog, and the list must be
    // attached before its columns are added.
    m_list.SubclassDlgItem(IDC_POINT_LIST, this);
    m_clear.SubclassDlgItem(IDC_LIST_CLEAR, this);

    SetUpListPaneList(m_list, m_images);
    m_list.InsertColumn(0, "No.", LVCFMT_CENTER, 50);
    m_list.InsertColumn(1, "Points", LVCFMT_LEFT, 230);
    m_list.InsertColumn(2, "Delete", LVCFMT_LEFT, 60);

    SetUpListPaneClear(m_clear);
    return TRUE;
}

BOOL SettingPointListDlg::PreTranslateMessage(MSG* msg)
{
    // The shared list pane code sees each message first; what it keeps never reaches the normal
    // dialog handling.
    if (ListPaneKeepsMessage(*this, m_list, msg))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

bool SettingPointListDlg::Started() const { return IsTimeLapseStarted(*m_pDocument); }

void SettingPointListDlg::OnShowPanel()
{
    // Clearing is offered only until the time lapse has started. The panel is then shown without a
    // selection, whatever was marked before.
    m_clear.ShowWindow(Started() ? SW_HIDE : SW_SHOW);
    SelectRow(-1);
    RefreshList();
}

void SettingPointListDlg::RefreshList()
{
    // Changes to the points can arrive before the window exists; there is nothing to draw then.
    if (!m_list.m_hWnd)
        return;
    int count = 0;
    {
        auto lists = m_pDocument->Lists();
        count = lists->points.GetSize();
    }
    // The scroll position stays where it was; only the visible rows are drawn again.
    m_list.SetRedraw(FALSE);
    // In a virtual list the count is all the control has to be told; the contents are fetched when
    // the rows are drawn.
    m_list.SetItemCountEx(count);
    const int top = m_list.GetTopIndex();
    // Bounded by the last point, so an empty list gives -1 and the redraw below is skipped.
    const int last = std::min(count - 1, top + m_list.GetCountPerPage());
    if (last >= top)
        m_list.RedrawItems(top, last);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

// Selects the given row and remembers it, or clears the remembered one when the row is -1 or out
// of range. The remembered row is checked against the current count, since points may have been
// removed since it was set.
void SettingPointListDlg::SelectRow(int row)
{
    if (!m_list.m_hWnd)
        return;
    if (row >= 0 && row < m_list.GetItemCount()) {
        m_selectionMark = row;
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return;
    }
    if (m_selectionMark >= 0 && m_selectionMark < m_list.GetItemCount())
        m_list.SetItemState(m_selectionMark, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_selectionMark = -1;
}

BOOL SettingPointListDlg::CanDeletePoint(int row) const
{
    const bool started = Started();
    auto lists = m_pDocument->Lists();
    return CanDeletePointAt(*lists, started, row) ? TRUE : FALSE;
}

// Finds the place for the point from its dish and from whether rounds were captured, and inserts
// it there. A negative index means that no place is allowed, and then neither the document nor the
// panels are touched.
void SettingPointListDlg::InsertPoint(const CPointInfo& point)
{
    int row = -1;
    {
        auto lists = m_pDocument->Lists();
        row = FindPointInsertIndex(lists->points, point.pointDish, HasCapturedRounds(*lists));
        if (row < 0)
            return;
        if (row < lists->points.GetSize()) {
            CPointInfoArray& points = lists->points;
            // Makes room by growing the array and moving the tail up from the end, so nothing is
            // overwritten before it is moved: with three points and row 1, 2 goes to 3, 1 goes to
            // 2, and the new point lands in 1.
            points.Add(CPointInfo());
            for (int k = points.GetSize() - 1; k > row; --k)
                points[k] = std::move(points[k - 1]);
            points[row] = point;
        } else {
            // Appending goes through the document, which returns the row used for scrolling below.
            CPointInfo copy = point;
            row = m_pDocument->AddPoint(copy);
        }
    }
    AfterPointsChanged(row);
}

// Overwrites a point in place. The number and order of the points stay the same, so the round
// records are not synchronised and the register state is not recomputed, unlike after an insertion
// or a deletion.
void SettingPointListDlg::ReplacePoint(int row, const CPointInfo& point)
{
    {
        auto lists = m_pDocument->Lists();
        if (row < 0 || row >= lists->points.GetSize())
            return;
        lists->points[row] = point;
    }
    RefreshList();
    m_pMainDlg->BackupObservationPresets();
    if (GuideDlg* guide = m_pMainDlg->GetGuidePanel())
        guide->OnShowPanel();
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->CheckDiskAndInterval();
    m_pMainDlg->SelectPoint(-1, FALSE);
}

// Ignores a row that does not exist, but does not ask whether deletion is allowed; callers test
// that with CanDeletePoint first.
void SettingPointListDlg::DeletePoint(int row)
{
    {
        auto lists = m_pDocument->Lists();
        if (row < 0 || row >= lists->points.GetSize())
            return;
        lists->points.RemoveAt(row);
    }
    AfterPointsChanged(-1);
}

void SettingPointListDlg::ClearPoints()
{
    {
        auto lists = m_pDocument->Lists();
        lists->points.RemoveAll();
    }
    RefreshList();
    if (GuideDlg* guide = m_pMainDlg->GetGuidePanel())
        guide->OnShowPanel();
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->CheckDiskAndInterval();
    m_pMainDlg->SelectPoint(-1, FALSE);
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->UpdateRegisterState();
    m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
}

// Common follow-up of an insertion and a deletion. The round records are matched to the points
// first, so the panels refreshed afterwards work with records that have been synchronised. Pass -1
// to leave the scroll position alone.
void SettingPointListDlg::AfterPointsChanged(int scrollTo)
{
    m_pMainDlg->SyncRoundRecordsWithPoints();
    RefreshList();
    if (GuideDlg* guide = m_pMainDlg->GetGuidePanel())
        guide->OnShowPanel();
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->CheckDiskAndInterval();
    // Has to follow RefreshList, because a newly added row is unknown to the control until its
    // item count has been raised.
    if (scrollTo >= 0 && m_list.m_hWnd)
        m_list.EnsureVisible(scrollTo, FALSE);
    // Row numbers may have shifted, so the selection is dropped, and the register state is worked
    // out after that.
    m_pMainDlg->SelectPoint(-1, FALSE);
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->UpdateRegisterState();
    m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
}

// Fills in one cell on request. A request for a row that is no longer in the document leaves the
// cell as it came.
LRESULT SettingPointListDlg::OnListCell(WPARAM, LPARAM lParam)
{
    CListCellInfo& cell = *reinterpret_cast<CListCellInfo*>(lParam);
    const int i = cell.GetItem();
    auto lists = m_pDocument->Lists();
    if (i < 0 || i >= lists->points.GetSize())
        return 0;
    const CPointInfo& point = lists->points[i];
    const int nosepiece = m_pDocument->nosepieceType;
    // Set ahead of the switch, so the tooltip is the same in each column of the row.
    cell.tooltipText = FormatObjectiveSummary(point, m_pDocument->filterSettings, nosepiece);
    switch (cell.GetSubItem()) {
    case kExecuteColumn:
        cell.hasCheckBox = true;
        cell.checkState = point.pointExec ? DFCS_CHECKED : 0;
        cell.text = m_pDocument->GetPointName(i, true);
        cell.backColor = i % 2 == 0 ? kEvenRowColor : kNoFill;
        break;
    case 1: cell.text = FormatConditionSummary(point, m_pDocument->filterSettings, nosepiece); break;
    case kDeleteColumn:
        // The picture follows the same rule as the click on it, so a locked icon matches a click
        // that does nothing.
        cell.imageIndex = CanDeletePointAt(*lists, Started(), i) ? kImageDeletable : kImageLocked;
        break;
    default: break;
    }
    return 0;
}

LRESULT SettingPointListDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const CellHit& hit = *reinterpret_cast<CellHit*>(lParam);
    if (hit.subItem == kExecuteColumn && hit.onCheckBox) {
        // After the start the click on the check box is ignored, and the stored value stays as it
        // is.
        if (!Started()) {
            {
                auto lists = m_pDocument->Lists();
                if (hit.item < 0 || hit.item >= lists->points.GetSize())
                    return 0;
                // The reference points into the list, so it is used only inside this block; the
                // redraw follows once the block has ended.
                BYTE& exec = lists->points[hit.item].pointExec;
                exec = exec ? 0 : 1;
            }
            m_list.RedrawCellChecks(hit.item, hit.item, kExecuteColumn, FALSE);
        }
    } else if (hit.subItem == kDeleteColumn && hit.onImage && CanDeletePoint(hit.item)) {
        if (::MessageBox(m_hWnd, "Delete ok?", nullptr, MB_OKCANCEL) == IDOK)
            DeletePoint(hit.item);
    }
    return 0;
}

void SettingPointListDlg::OnListClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) {
        m_pMainDlg->SelectPoint(-1, FALSE);
        return;
    }
    {
        // The selected row is compared with the document before the dialog opens, and the block
        // ends first, so the lists object is not held while the modal dialog waits for the user.
        auto lists = m_pDocument->Lists();
        if (row >= lists->points.GetSize())
            return;
    }
    PointInfoDlg info(this);
    info.m_pMainDlg = m_pMainDlg;
    info.m_pDocument = m_pDocument;
    info.m_point = row;
    // Both prohibitions are worked out before the dialog opens; it reports the chosen action in
    // m_result, which is carried out here after it has closed.
    info.m_deleteForbidden = !CanDeletePoint(row);
    info.m_goForbidden = m_pMainDlg->IsWideFieldShown();
    if (info.DoModal() != IDOK)
        return;
    switch (info.m_result) {
    case PointInfoDlg::kResultDelete: DeletePoint(row); break;
    case PointInfoDlg::kResultGo: m_pMainDlg->SelectPoint(row, TRUE); break;
    // With neither action chosen, the highlight returns to the row the main window regards as
    // selected, undoing the click.
    default: SelectRow(m_pMainDlg->GetSelectedRow()); break;
    }
}

void SettingPointListDlg::OnListDoubleClick(NMHDR*, LRESULT* result) { *result = 0; }

void SettingPointListDlg::OnClear()
{
    // The pane deletes nothing itself but leaves the clearing to its parent; SendMessage returns
    // once the parent has dealt with it.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_TEVOK_CLEAR_SETTING, 0, 0);
}

HBRUSH SettingPointListDlg::OnCtlColor(CDC*, CWnd*, UINT) { return static_cast<HBRUSH>(m_background.GetSafeHandle()); }

void SettingPointListDlg::OnDestroy()
{
    m_images.DeleteImageList();
    CBaseDialog::OnDestroy();
}
