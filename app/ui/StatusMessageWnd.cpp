/*
 * Turns a message code and its arguments into text and shows it in a modeless topmost box. Text
 * changes pass through ShowText, which repaints at once; ShowMessage also sizes, places and shows
 * the box and restarts the redraw timer, which HideMessage stops. The two panel positions come
 * from SetAnchors, so it has to be called before ShowMessage is used with a code placed at a
 * panel.
 */
#include "StatusMessageWnd.h"

#include "StatusMessageText.h"
#include "res/ResourceIds.h"

BEGIN_MESSAGE_MAP(CStatusMessageDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CStatusMessageDlg::CStatusMessageDlg(CWnd* parent) : CDialog(IDD_STATUS_MESSAGE, parent) { }

void CStatusMessageDlg::SetAnchors(CPoint settingPanel, CPoint conditionPanel)
{
    m_anchorSetting = settingPanel;
    m_anchorCondition = conditionPanel;
}

void CStatusMessageDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MESSAGE_LABEL, m_text);
}

BOOL CStatusMessageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_text.SetBkColor(0xBFFFFF);
    return TRUE;
}

void CStatusMessageDlg::ShowText(const std::string& text)
{
    m_text.SetWindowText(text.c_str());
    // RDW_UPDATENOW paints before the call returns, so the text appears even if the caller goes
    // straight on with work and dispatches nothing.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
}

void CStatusMessageDlg::SetMessage(int code, int a, int b) { ShowText(StatusMessageText(code, a, b)); }

void CStatusMessageDlg::SetMessageWithName(int code, int a, int b, LPCSTR name)
{
    ShowText(StatusMessageText(code, a, b, name));
}

UINT_PTR CStatusMessageDlg::ShowMessage(int code, int a, int b)
{
    SetMessage(code, a, b);
    const StatusMessageLayout layout = StatusMessageLayoutFor(code);
    m_text.SetWindowPos(nullptr, 0, 0, layout.width, layout.height, SWP_NOMOVE | SWP_NOZORDER);
    CPoint at;
    switch (layout.anchor) {
    case StatusAnchor::SettingPanel: at = m_anchorSetting; break;
    case StatusAnchor::ConditionPanel: at = m_anchorCondition; break;
    case StatusAnchor::CentreOfParent: {
        CRect client;
        if (CWnd* parent = GetParent())
            parent->GetClientRect(client);
        // Half of the space left over goes on each side: a client 1000 wide and a box 300 wide
        // give x = 350.
        at = CPoint((client.Width() - layout.width) / 2, (client.Height() - layout.height) / 2);
        break;
    }
    }
    SetWindowPos(&CWnd::wndTopMost, at.x, at.y, layout.width, layout.height, SWP_SHOWWINDOW);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);

    m_nInterval = layout.redrawIntervalMs;
    // A second ShowMessage without a HideMessage between them would otherwise keep the old
    // interval's timer.
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = SetTimer(IDT_STATUS_REDRAW, m_nInterval);
    return m_nTimer;
}

void CStatusMessageDlg::HideMessage()
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        // Zero means no timer runs: a second HideMessage then kills nothing, and OnTimer ignores a
        // tick still queued.
        m_nTimer = 0;
    }
    ShowWindow(SW_HIDE);
}

void CStatusMessageDlg::OnTimer(UINT_PTR id)
{
    // Keeps the box drawn while the interface thread is busy between dispatches.
    if (id == m_nTimer && m_nTimer)
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    CDialog::OnTimer(id);
}
