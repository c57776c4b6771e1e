/*
 * Lets the user tick the points of a multi-point export and keeps the ticks in m_selected, one
 * flag per point. The list control stores no rows of its own: it asks for each cell through
 * OnListCell, which answers from the flags and the document. Both click handlers change the flags
 * first, then redraw the list and update the channel checks, because the channels on offer depend
 * on the ticked points. On "Next", PointArguments describes the choice for the round selection.
 */
#include "ExportMultiDlg.h"

#include "AppMessages.h"
#include "SaveMultiDlg.h"
#include "model/ExperimentDoc.h"
#include "res/ExportWizardResourceIds.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CExportMultiDlg, CExportFirstPage)
ON_BN_CLICKED(IDC_MULTI_ALL_POINTS, OnAllPoints)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
END_MESSAGE_MAP()

CExportMultiDlg::CExportMultiDlg(CWnd* parent) : CExportFirstPage(IDD_EXPORT_MULTI, parent) { }

CExportMultiDlg::~CExportMultiDlg() = default;

BOOL CExportMultiDlg::OnInitDialog()
{
    // FillPointChoice adds columns to this control, so it has to be attached before the base
    // opening.
    m_list.SubclassDlgItem(IDC_MULTI_POINT_LIST, this);
    return CExportFirstPage::OnInitDialog();
}

void CExportMultiDlg::FillPointChoice()
{
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_list.InsertColumn(0, "Trim", LVCFMT_CENTER, 5);
    m_list.InsertColumn(1, "No.", LVCFMT_CENTER, 20);
    m_list.InsertColumn(2, "Points", LVCFMT_LEFT, 175);
    int points = 0;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        points = lists->points.GetSize();
    }
    // All points start ticked. The size set here is what PointCount returns from now on, whatever
    // happens to the document's list later.
    m_selected.assign(static_cast<std::size_t>(points), true);
    RefreshPointList();
}

bool CExportMultiDlg::IsPointSelected(int index) const
{
    // The range check lets callers pass any index of the document's list, even one beyond the
    // flags.
    return index >= 0 && index < PointCount() && m_selected[static_cast<std::size_t>(index)];
}

void CExportMultiDlg::RefreshPointList()
{
    m_list.SetItemCountEx(PointCount());
    // A toggled tick leaves the item count as it was, so the redraw is requested explicitly.
    m_list.Invalidate();
}

void CExportMultiDlg::ChannelAvailability(bool available[kExportChannels])
{
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        for (int p = 0; p < lists->points.GetSize(); ++p) {
            if (!IsPointSelected(p))
                continue;
            const CPointInfo& point = lists->points[p];
            for (int c = 0; c < point.conditions.GetSize(); ++c) {
                const int channel = point.conditions[c].filter;
                // Filters 1 to 3 map to entries 0 to 2. One ticked point with a channel is enough
                // to offer it.
                if (channel >= 1 && channel <= 3)
                    available[channel - 1] = true;
            }
        }
    }
    available[3] = ViewerChannelCode() > 3;
}

void CExportMultiDlg::UpdateOptionChecks()
{
    const auto ticked = std::count(m_selected.begin(), m_selected.end(), true);
    // With five points, five ticks show as checked, two as indeterminate and none as unchecked.
    // The test for a full count comes first, so an empty list shows as checked.
    const int state = ticked == PointCount() ? BST_CHECKED : ticked ? BST_INDETERMINATE : BST_UNCHECKED;
    static_cast<CButton*>(GetDlgItem(IDC_MULTI_ALL_POINTS))->SetCheck(state);
}

void CExportMultiDlg::OnAllPoints()
{
    // The box's next state after a click; indeterminate counts as none.
    const bool on = static_cast<CButton*>(GetDlgItem(IDC_MULTI_ALL_POINTS))->GetCheck() == BST_CHECKED;
    std::fill(m_selected.begin(), m_selected.end(), on);
    RefreshPointList();
    UpdateChannelChecks();
}

LRESULT CExportMultiDlg::OnListCell(WPARAM, LPARAM lParam)
{
    auto& info = *reinterpret_cast<CListCellInfo*>(lParam);
    const int item = info.GetItem();
    if (item < 0 || item >= PointCount())
        return 0;
    // Sub-item 1 carries the tick and sub-item 2 the name; other cells are left as they came.
    if (info.GetSubItem() == 1) {
        info.hasCheckBox = true;
        info.centreCheckBox = true;
        info.checkState = IsPointSelected(item) ? DFCS_CHECKED : 0;
    } else if (info.GetSubItem() == 2 && m_pDocument) {
        info.text = "Point " + m_pDocument->GetPointName(item, false);
    }
    return 0;
}

LRESULT CExportMultiDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const auto& hit = *reinterpret_cast<const CellHit*>(lParam);
    // A click outside the rows must not reach the flags, which are indexed without a further
    // check.
    if (hit.item < 0 || hit.item >= PointCount())
        return 0;
    const auto index = static_cast<std::size_t>(hit.item);
    m_selected[index] = !m_selected[index];
    RefreshPointList();
    UpdateChannelChecks();
    return 0;
}

bool CExportMultiDlg::PointArguments(ExportRoundRequest& request)
{
    const auto first = std::find(m_selected.begin(), m_selected.end(), true);
    if (first == m_selected.end()) {
        MessageBox("A point has not been selected.", nullptr, MB_OK);
        return false;
    }
    // Without a list the request takes one 1-based point number, here the first ticked point:
    // ticks at indices 2 and 4 give 3. Objective 0 then asks only that this point was executed in
    // a round.
    request.pointArg = static_cast<int>(first - m_selected.begin()) + 1;
    request.pointList = nullptr;
    request.objective = 0;
    return true;
}

INT_PTR CExportMultiDlg::RunSavePage(bool& completed)
{
    CSaveMultiDlg page(*this);
    const INT_PTR result = page.DoModal();
    // The page object outlives its window, so its result can still be read after DoModal returns.
    completed = page.Completed();
    return result;
}
