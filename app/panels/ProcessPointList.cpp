/*
 * Feeds an owner-data list that stores no texts itself: the list asks for each cell by message,
 * and the answer is built from the document and the viewer's current round. Clicks come back as a
 * hit that goes to the view box, to a derived panel's column or to the information dialog. The
 * document's lists are held just long enough to read or change them, and are released before
 * windows are redrawn, messages sent or dialogs opened.
 */
#include "ProcessPointList.h"

#include "AppMessages.h"
#include "ExperimentDoc.h"
#include "ListPane.h"
#include "MainWindowServices.h"
#include "PointInfoDlg.h"
#include "PointListRules.h"
#include "ProcessPaneRules.h"
#include "res/ListResourceIds.h"

namespace {

constexpr COLORREF kEvenRowColor = RGB(233, 239, 240);
constexpr COLORREF kNoFill = static_cast<COLORREF>(-1);
constexpr int kViewColumn = 0;
constexpr int kPointsColumn = 1;

} // namespace

BEGIN_MESSAGE_MAP(ProcessPointListPane, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_NOTIFY(NM_CLICK, IDC_POINT_LIST, OnListClick)
ON_NOTIFY(NM_DBLCLK, IDC_POINT_LIST, OnListDoubleClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_POINT_LIST, OnItemChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

ProcessPointListPane::ProcessPointListPane(UINT templateId, CWnd* parent) : CBaseDialog(templateId, parent) { }

ProcessPointListPane::~ProcessPointListPane() = default;

BOOL ProcessPointListPane::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_POINT_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_list.EnableToolTips(TRUE);
    m_list.InsertColumn(0, "No.", LVCFMT_CENTER, 50);
    m_list.InsertColumn(1, "Points", LVCFMT_LEFT, PointsColumnWidth());
    // Derived columns go in after the two fixed ones, so FillExtraCell and ClickExtraCell can
    // count on their columns starting at 2.
    AddColumns();
    m_list.MoveWindow(0, 0, 366, 164);
    return TRUE;
}

BOOL ProcessPointListPane::PreTranslateMessage(MSG* msg)
{
    if (ListPaneKeepsMessage(*this, m_list, msg))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void ProcessPointListPane::OnShowPanel()
{
    int count = 0;
    {
        // The lists are released before the refresh, because the list then asks for its cells
        // through OnListCell, which takes them again.
        auto lists = m_pDocument->Lists();
        count = lists->points.GetSize();
    }
    RefreshOwnerDataList(m_list, count);
}

void ProcessPointListPane::SelectRow(int index) { SelectListRow(m_list, m_selectionMark, index); }

int ProcessPointListPane::GetSelectedPoint() const
{
    // Before the list window exists there is nothing to ask, and the answer is no selection.
    return m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
}

void ProcessPointListPane::FillExtraCell(const CExperimentLists&, int, CListCellInfo&) { }

bool ProcessPointListPane::ClickExtraCell(const CellHit&) { return false; }

LRESULT ProcessPointListPane::OnListCell(WPARAM, LPARAM lParam)
{
    CListCellInfo& cell = *reinterpret_cast<CListCellInfo*>(lParam);
    const int i = cell.GetItem();
    // Asked for before the lists are taken, the same order the text panel keeps.
    const int round = m_pMainDlg->GetViewerCurrentRound();
    const int nosepiece = m_pDocument->nosepieceType;
    const CFilterSettings& filters = m_pDocument->filterSettings;
    auto lists = m_pDocument->Lists();
    // The row count is set at the last refresh, so the list may still ask for a row whose point
    // has gone; that cell is left as it came.
    if (i < 0 || i >= lists->points.GetSize())
        return 0;
    const CPointInfo& point = lists->points[i];
    // Points into the held lists, so it must not outlive them. It stays null when the round, or
    // this point's entry in it, does not exist, and the point's own conditions are shown instead.
    const CRoundPoint* entry = nullptr;
    if (round >= 0 && round < lists->rounds.GetSize() && i < lists->rounds[round].points.GetSize())
        entry = &lists->rounds[round].points[i];
    if (entry)
        cell.tooltipText = FormatRoundPointDetail(*entry, filters, nosepiece);
    switch (cell.GetSubItem()) {
    case kViewColumn:
        cell.hasCheckBox = true;
        cell.checkState = point.selected ? DFCS_CHECKED : 0;
        cell.text = m_pDocument->GetPointName(i, true);
        cell.backColor = i % 2 == 0 ? kEvenRowColor : kNoFill;
        break;
    case kPointsColumn:
        cell.text = entry ? FormatRoundPointSummary(*entry, filters, nosepiece)
                          : FormatConditionSummary(point, filters, nosepiece);
        cell.plain = false;
        break;
    default: FillExtraCell(*lists, i, cell); break;
    }
    return 0;
}

LRESULT ProcessPointListPane::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const CellHit& hit = *reinterpret_cast<CellHit*>(lParam);
    {
        // The inner block frees the lists before the click is acted on; otherwise they would stay
        // held for as long as the modal dialog is open.
        auto lists = m_pDocument->Lists();
        if (hit.item < 0 || hit.item >= lists->points.GetSize())
            return 0;
    }
    // A click in the first column but beside its box is not a view click: it is offered to
    // ClickExtraCell and, if not taken, opens the information.
    if (hit.subItem == kViewColumn && hit.onCheckBox)
        ClickViewBox(hit.item);
    else if (!ClickExtraCell(hit))
        OpenPointInfo(hit.item);
    return 0;
}

void ProcessPointListPane::ClickViewBox(int point)
{
    const int viewMode = m_pMainDlg->GetViewerViewMode();
    bool changed = false;
    bool viewed = false;
    int count = 0;
    {
        auto lists = m_pDocument->Lists();
        // The lists were released since the caller's check, so the upper bound is tested again; a
        // negative index was already refused there.
        if (point >= lists->points.GetSize())
            return;
        changed = ClickViewFlag(lists->points, point, viewMode);
        // The outcome is copied out so that the redraw and the message to the main window happen
        // with the lists released.
        viewed = lists->points[point].selected != 0;
        count = lists->points.GetSize();
    }
    if (changed) {
        // In the Channels view other boxes were cleared too.
        if (viewMode == kViewChannels)
            m_list.RedrawCellChecks(0, count - 1, kViewColumn, FALSE);
        else
            m_list.RedrawCellChecks(point, point, kViewColumn, FALSE);
        m_pMainDlg->SendMainMessage(WM_POINTS_CHANGED, 1, 0);
    }
    // The selection follows a set box even when nothing changed, as after a click on the one
    // already chosen in the Channels view. Clearing a box, or a refused fifth one, leaves the
    // selection alone.
    if (viewed)
        SelectRow(point);
}

void ProcessPointListPane::OpenPointInfo(int point)
{
    // The dialog copies its point while opening, so the document and index have to be set before
    // DoModal.
    PointInfoDlg info(this);
    info.m_pMainDlg = m_pMainDlg;
    info.m_pDocument = m_pDocument;
    info.m_point = point;
    info.m_readOnly = TRUE;
    info.DoModal();
}

void ProcessPointListPane::OnListClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    Invalidate();
}

// Acknowledged and nothing more: opening a point goes through WM_TEVOK_LIST_OPEN_ITEM.
void ProcessPointListPane::OnListDoubleClick(NMHDR*, LRESULT* result) { *result = 0; }

void ProcessPointListPane::OnItemChanged(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(nm);
    // The notification also comes for focus and other states, so just the selected bit is
    // compared. Moving the selection from row 2 to row 5 passes this test twice, once for each
    // row, and the message carries the row but not whether it was gained or lost.
    if ((change->uOldState & LVIS_SELECTED) != (change->uNewState & LVIS_SELECTED))
        m_pMainDlg->SendMainMessage(WM_SELECT_POINT, 1, change->iItem);
}

void ProcessPointListPane::OnDestroy() { CBaseDialog::OnDestroy(); }
