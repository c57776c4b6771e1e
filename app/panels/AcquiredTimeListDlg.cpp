/*
 * Lists an experiment's schedule and lets a row be inspected. No cell text is stored here:
 * OnShowPanel gives the list a row count, and OnListCell answers the list's requests for text from
 * the document's current blocks. OnListOpenItem copies the chosen block out of the document and
 * fills a read-only editor with it. The document must be set before the pane is shown, because
 * OnShowPanel does nothing without it and the two list handlers use it unchecked.
 */
#include "AcquiredTimeListDlg.h"

#include "AppMessages.h"
#include "ExperimentDoc.h"
#include "ListPane.h"
#include "MainWindowServices.h"
#include "ProcessPaneRules.h"
#include "TimeLapseEntryDlg.h"

BEGIN_MESSAGE_MAP(AcquiredTimeListDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_LIST_CELL, OnListCell)
ON_MESSAGE(WM_TEVOK_LIST_OPEN_ITEM, OnListOpenItem)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

AcquiredTimeListDlg::AcquiredTimeListDlg(CWnd* parent) : CBaseDialog(IDD_ACQUIRED_TIME_LIST, parent)
{
    m_background.CreateSolidBrush(RGB(255, 255, 255));
}

AcquiredTimeListDlg::~AcquiredTimeListDlg() = default;

BOOL AcquiredTimeListDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_ACQUIRED_TIME_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 25);
    m_list.InsertColumn(1, "Acquisition cycle", LVCFMT_LEFT, 110);
    m_list.InsertColumn(2, "Total time", LVCFMT_RIGHT, 80);
    m_list.InsertColumn(3, ScheduleRoundsHeader(false), LVCFMT_RIGHT, 65);
    m_list.InsertColumn(4, ScheduleStreamHeader(false), LVCFMT_RIGHT, 65);
    m_list.MoveWindow(0, 0, 366, 164);
    return TRUE;
}

BOOL AcquiredTimeListDlg::PreTranslateMessage(MSG* msg)
{
    if (ListPaneKeepsMessage(*this, m_list, msg))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void AcquiredTimeListDlg::OnShowPanel()
{
    if (!m_list.m_hWnd || !m_pDocument)
        return;
    bool stream = false;
    int count = 0;
    {
        // The accessor from Lists() lives only in this inner block. It is gone before the list is
        // refreshed, and OnListCell takes its own accessor when text is requested.
        auto lists = m_pDocument->Lists();
        stream = CExperimentDoc::IsStreamPlan(*lists);
        count = lists->timeLapseSettings.GetSize();
    }
    // Removed from the right, since deleting column 3 first would move column 4 into its place.
    m_list.DeleteColumn(4);
    m_list.DeleteColumn(3);
    m_list.InsertColumn(3, ScheduleRoundsHeader(stream), LVCFMT_RIGHT, 65);
    m_list.InsertColumn(4, ScheduleStreamHeader(stream), LVCFMT_RIGHT, 65);
    RefreshOwnerDataList(m_list, count);
}

LRESULT AcquiredTimeListDlg::OnListCell(WPARAM, LPARAM lParam)
{
    CListCellInfo& cell = *reinterpret_cast<CListCellInfo*>(lParam);
    const int i = cell.GetItem();
    const int column = cell.GetSubItem();
    auto lists = m_pDocument->Lists();
    // Column 0 stays blank, and a row that no longer exists leaves the cell as it was passed in.
    if (i < 0 || i >= lists->timeLapseSettings.GetSize() || column == 0)
        return 0;
    cell.text = ScheduleCellText(lists->timeLapseSettings[i], i, column);
    cell.plain = false;
    return 0;
}

INT_PTR AcquiredTimeListDlg::RunEditor(TimeLapseEntryDlg& editor) { return editor.DoModal(); }

LRESULT AcquiredTimeListDlg::OnListOpenItem(WPARAM, LPARAM lParam)
{
    const CellHit& hit = *reinterpret_cast<CellHit*>(lParam);
    // A copy, so the accessor is not held while the modal editor runs.
    CTimeLapseSetting block;
    bool stream = false;
    {
        auto lists = m_pDocument->Lists();
        if (hit.item < 0 || hit.item >= lists->timeLapseSettings.GetSize())
            return 0;
        block = lists->timeLapseSettings[hit.item];
        stream = CExperimentDoc::IsStreamPlan(*lists);
    }
    TimeLapseEntryDlg editor(this);
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    editor.m_readOnly = TRUE;
    editor.SetInterval(block.interval);
    editor.m_rounds = block.rounds;
    editor.m_firstBlock = hit.item == 0 ? TRUE : FALSE;
    // A stream time of 0 opens as 1 with the stream off; 5 opens as 5 with it on.
    editor.m_streamTime = block.streamTime > 0 ? static_cast<unsigned>(block.streamTime) : 1;
    editor.m_streamOn = block.streamTime > 0 ? TRUE : FALSE;
    editor.m_streamAllowed = stream ? TRUE : FALSE;
    editor.m_streamForced = stream ? TRUE : FALSE;
    editor.m_blockIndex = hit.item;
    RunEditor(editor);
    Invalidate();
    return 0;
}

HBRUSH AcquiredTimeListDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_background.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}
