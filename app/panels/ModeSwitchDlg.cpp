/*
 * Switches between the live view (0) and the wide-field view (1), and runs a timer that triggers
 * one well action after each show. Clicks only ask the main window for a view; SetMode records the
 * view and sets both buttons. OnShowPanel starts the 100 ms timer, OnTimer feeds m_ticks until it
 * reports due, and OnHidePanel stops it.
 */
#include "ModeSwitchDlg.h"

#include "LiveDlg.h"
#include "MainWindowServices.h"
#include "Settings.h"
#include "model/ExperimentDoc.h"

BEGIN_MESSAGE_MAP(ModeSwitchDlg, CBaseDialog)
ON_BN_CLICKED(IDC_MODE_SWITCH_LIVE, OnLive)
ON_BN_CLICKED(IDC_MODE_SWITCH_WIDE_FIELD, OnWideField)
ON_WM_TIMER()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ModeSwitchDlg::ModeSwitchDlg(CWnd* parent) : CBaseDialog(IDD_MODE_SWITCH, parent)
{
    m_whiteBrush.CreateSolidBrush(RGB(255, 255, 255));
}

ModeSwitchDlg::~ModeSwitchDlg() = default;

BOOL ModeSwitchDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_liveButton.SubclassDlgItem(IDC_MODE_SWITCH_LIVE, this);
    m_liveButton.LoadBitmaps(438, 439, 438);
    m_liveButton.SetToolTipText("Live");
    m_liveButton.SetWindowPos(nullptr, 7, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_wideFieldButton.SubclassDlgItem(IDC_MODE_SWITCH_WIDE_FIELD, this);
    m_wideFieldButton.LoadBitmaps(440, 441, 440);
    m_wideFieldButton.SetToolTipText("Wide field");
    m_wideFieldButton.SetWindowPos(nullptr, 137, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Applies a view that was set before the buttons existed.
    SetMode(m_nView);
    return TRUE;
}

BOOL ModeSwitchDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void ModeSwitchDlg::SetMode(int view)
{
    m_nView = view;
    // Before the window is created only the view is stored; OnInitDialog calls again to set the
    // buttons.
    if (!m_liveButton.GetSafeHwnd())
        return;
    if (m_liveButton.GetCheck() != (view == 0 ? 1 : 0))
        m_liveButton.SetCheck(view == 0 ? 1 : 0);
    if (m_wideFieldButton.GetCheck() != (view == 1 ? 1 : 0))
        m_wideFieldButton.SetCheck(view == 1 ? 1 : 0);
}

void ModeSwitchDlg::OnShowPanel()
{
    // No document counts as not running. The wide-field button needs both the setting and an idle
    // document.
    const bool running = m_pDocument && m_pDocument->statusRunning != 0;
    m_wideFieldButton.ShowWindow(g_settings->ENABLE_WIDE_FIELD != 0 && !running ? SW_SHOW : SW_HIDE);
    if (m_pMainDlg)
        m_pMainDlg->ShowWideField(m_nView);
    // A second show without a hide in between drops the old timer, and the count starts afresh.
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_ticks.Restart();
    m_nTimer = SetTimer(IDT_WELL_RETURN, 100);
}

void ModeSwitchDlg::OnHidePanel()
{
    KillTimer(IDT_WELL_RETURN);
    m_nTimer = 0;
    // Live is stopped only if it is the current view; the wide-field view is left as it is.
    if (m_nView == 0 && m_pMainDlg)
        if (LiveDlg* live = m_pMainDlg->GetLivePanel())
            live->StopLive();
}

bool ModeSwitchDlg::LiveRunning()
{
    if (m_pMainDlg)
        if (LiveDlg* live = m_pMainDlg->GetLivePanel())
            return live->m_bLive != 0;
    return false;
}

void ModeSwitchDlg::OnLive()
{
    // A click never leaves both unchecked.
    if (m_nView == 1) {
        if (m_pMainDlg)
            m_pMainDlg->ShowWideField(0);
    } else {
        // Clicking the view already shown requests nothing and just restores the check mark.
        m_liveButton.SetCheck(1);
    }
}

void ModeSwitchDlg::OnWideField()
{
    if (m_nView == 0) {
        if (m_pMainDlg)
            m_pMainDlg->ShowWideField(1);
    } else {
        m_wideFieldButton.SetCheck(1);
    }
}

void ModeSwitchDlg::OnTimer(UINT_PTR id)
{
    if (id != IDT_WELL_RETURN) {
        CBaseDialog::OnTimer(id);
        return;
    }
    // The tick counter is told the view and whether live is running, and decides when the wait is
    // over.
    if (!m_ticks.Tick(m_nView, LiveRunning()))
        return;
    // The timer is stopped before the call, so OnWellTimer runs once per show even if it handles
    // messages itself.
    KillTimer(IDT_WELL_RETURN);
    m_nTimer = 0;
    if (m_pMainDlg)
        m_pMainDlg->OnWellTimer();
}

HBRUSH ModeSwitchDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}
