/*
 * Shows the saturated runs of an experiment as rows of a report list. Each time the panel is
 * shown, the list is emptied, the runs are found and turned into text by the saturation rules, and
 * the finished rows are inserted. The document pointer must be set before that call; without one
 * the list stays empty.
 */
#include "SaturationAlertDlg.h"

#include "SaturationRules.h"
#include "WaitUtil.h"

#include "model/ExperimentDoc.h"
#include "res/DialogResourceIds.h"

#include <vector>

namespace {
constexpr UINT kWmHelp = 0x0053;
} // namespace

BEGIN_MESSAGE_MAP(SaturationAlertDlg, CBaseDialog)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

SaturationAlertDlg::SaturationAlertDlg(CWnd* parent) : CBaseDialog(IDD_SATURATION_ALERT, parent) { }

void SaturationAlertDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SATURATION_LIST, m_list);
    DDX_Control(dx, IDOK, m_close);
}

BOOL SaturationAlertDlg::OnInitDialog()
{
    // The base call runs the data exchange that attaches m_list and m_close, so it has to come
    // before either control is used.
    CBaseDialog::OnInitDialog();
    m_close.LoadBitmaps(606, 607, 606, 606);
    m_close.SetToolTipText("Close");
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    const struct {
        const char* name;
        int width;
    } columns[] = {{"Point", 40}, {"Mag.", 40}, {"Filter", 45}, {"Z", 90}, {"Round", 95}, {"Time", 180}};
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
        m_list.InsertColumn(i, columns[i].name, LVCFMT_LEFT, columns[i].width);
    m_list.MoveWindow(8, 8, 511, 210);
    m_close.SetWindowPos(nullptr, 202, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 527, 273);
    SetWindowPos(nullptr, 741, 461, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void SaturationAlertDlg::OnShowPanel()
{
    m_list.DeleteAllItems();
    if (!m_pDocument)
        return;
    // The texts are collected as plain strings inside the block, so the document's lists object is
    // already gone when the list control is filled.
    std::vector<SaturationRowText> rows;
    {
        auto lists = m_pDocument->Lists();
        for (const SaturationRun& run : FindSaturationRuns(lists->rounds))
            rows.push_back(FormatSaturationRow(*m_pDocument, lists->rounds, run));
    }
    for (const SaturationRowText& row : rows) {
        const int item = m_list.InsertItem(m_list.GetItemCount(), row.point.c_str());
        m_list.SetItemText(item, 1, row.magnification.c_str());
        m_list.SetItemText(item, 2, row.filter.c_str());
        m_list.SetItemText(item, 3, row.z.c_str());
        m_list.SetItemText(item, 4, row.round.c_str());
        m_list.SetItemText(item, 5, row.time.c_str());
    }
    // Scrolls to the last row; the test keeps an empty result from asking for row -1.
    if (!rows.empty())
        m_list.EnsureVisible(static_cast<int>(rows.size()) - 1, FALSE);
}

BOOL SaturationAlertDlg::PreTranslateMessage(MSG* msg)
{
    // Enter is swallowed here, so it cannot reach the dialog's default button handling and close
    // the panel.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}
