/*
 * Dresses five dialog buttons with bitmaps and passes each click on through Send, which needs the
 * main window. The click handlers set no button state themselves: whether a button is enabled or
 * checked is decided by the values that arrive in OnWideFieldCommand. The buttons must have been
 * subclassed in OnInitDialog before such a value can take effect.
 */
#include "WideFieldBrowseDlg.h"

#include "MainWindowServices.h"

#include "res/WideFieldPanelResourceIds.h"

BEGIN_MESSAGE_MAP(WideFieldBrowseDlg, CBaseDialog)
ON_BN_CLICKED(IDC_WFB_CLEAR, OnClear)
ON_BN_CLICKED(IDC_WFB_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_WFB_BROWSE_ALL, OnBrowseAll)
ON_BN_CLICKED(IDC_WFB_SAVE, OnSave)
ON_BN_CLICKED(IDC_WFB_REGIST, OnRegist)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

WideFieldBrowseDlg::WideFieldBrowseDlg(CWnd* parent) : CBaseDialog(IDD_WIDE_FIELD_BROWSE, parent)
{
    m_whiteBrush.CreateSolidBrush(RGB(255, 255, 255));
}

WideFieldBrowseDlg::~WideFieldBrowseDlg() = default;

BOOL WideFieldBrowseDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const struct {
        CHoverButton& button;
        int id;
        UINT normal, pressed, hover, disabled;
        const char* tip;
        int x, y;
    } hovers[] = {
        {m_clearButton, IDC_WFB_CLEAR, IDB_WFB_CLEAR, IDB_WFB_CLEAR_PRESSED, IDB_WFB_CLEAR, IDB_WFB_CLEAR_DISABLED,
         "Clear browse area", 7, 106},
        {m_saveButton, IDC_WFB_SAVE, IDB_WFB_SAVE, IDB_WFB_SAVE_PRESSED, IDB_WFB_SAVE, IDB_WFB_SAVE_DISABLED,
         "Save wide field image", 399, 0},
        {m_registButton, IDC_WFB_REGIST, IDB_WFB_REGIST, IDB_WFB_REGIST_PRESSED, IDB_WFB_REGIST,
         IDB_WFB_REGIST_DISABLED, "Register wide field", 399, 40},
    };
    for (const auto& h : hovers) {
        h.button.SubclassDlgItem(static_cast<UINT>(h.id), this);
        h.button.LoadBitmaps(h.normal, h.pressed, h.hover, h.disabled);
        h.button.SetToolTipText(h.tip);
        // SWP_NOSIZE makes the two zeros ignored, so the button keeps its size and only moves.
        h.button.SetWindowPos(nullptr, h.x, h.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    const struct {
        CBitmapCheckButton& button;
        int id;
        UINT normal, disabled;
        const char* tip;
        int x;
    } checks[] = {
        {m_browseButton, IDC_WFB_BROWSE, IDB_WFB_BROWSE, IDB_WFB_BROWSE_DISABLED, "Browse", 203},
        {m_browseAllButton, IDC_WFB_BROWSE_ALL, IDB_WFB_BROWSE_ALL, IDB_WFB_BROWSE_ALL_DISABLED, "Browse all", 399},
    };
    for (const auto& c : checks) {
        c.button.SubclassDlgItem(static_cast<UINT>(c.id), this);
        // Both browse buttons take the same running bitmap as their checked face.
        c.button.LoadBitmaps(c.normal, IDB_WFB_RUNNING, c.disabled);
        c.button.SetToolTipText(c.tip);
        c.button.SetWindowPos(nullptr, c.x, 106, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // Save and register are reached through the view's own button and the setting panel.
    m_saveButton.ShowWindow(SW_HIDE);
    m_registButton.ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL WideFieldBrowseDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape are swallowed because a dialog would otherwise turn them into OK and
    // Cancel, whose default handling ends it.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void WideFieldBrowseDlg::Send(WPARAM command)
{
    // Without a main window the command is dropped silently.
    if (m_pMainDlg)
        m_pMainDlg->SendMainMessage(WM_WIDEFIELD_COMMAND, command, 0);
}

void WideFieldBrowseDlg::OnClear() { Send(kWideFieldClear); }
void WideFieldBrowseDlg::OnBrowse() { Send(kWideFieldBrowse); }
void WideFieldBrowseDlg::OnBrowseAll() { Send(kWideFieldBrowseAll); }
void WideFieldBrowseDlg::OnSave() { Send(kWideFieldSave); }
void WideFieldBrowseDlg::OnRegist() { Send(kWideFieldRegisterCells); }

LRESULT WideFieldBrowseDlg::OnWideFieldCommand(WPARAM wParam, LPARAM lParam)
{
    // Any nonzero lParam counts as on: wParam 6 with lParam 5 checks the Browse button, with
    // lParam 0 it unchecks it.
    const BOOL on = lParam != 0 ? TRUE : FALSE;
    CWnd* enabled = nullptr;
    CWnd* checked = nullptr;
    switch (wParam) {
    case kWideFieldEnableClear: enabled = &m_clearButton; break;
    case kWideFieldEnableBrowse: enabled = &m_browseButton; break;
    case kWideFieldEnableBrowseAll: enabled = &m_browseAllButton; break;
    case kWideFieldCheckBrowse: checked = &m_browseButton; break;
    case kWideFieldCheckBrowseAll: checked = &m_browseAllButton; break;
    // The register and save buttons are hidden in OnInitDialog but still follow their enable
    // states.
    case kWideFieldEnableRegist: enabled = &m_registButton; break;
    case kWideFieldEnableSave: enabled = &m_saveButton; break;
    default: break;
    }
    // A state that arrives before the button has a window is lost; it is not kept and applied
    // later.
    if (enabled && enabled->GetSafeHwnd())
        enabled->EnableWindow(on);
    if (checked && checked->GetSafeHwnd()) {
        // SetCheck raises no BN_CLICKED, so showing the view's state does not send the command
        // back to it. The cast holds because `checked` only ever points to one of the two check
        // buttons.
        static_cast<CButton*>(checked)->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
        checked->Invalidate();
    }
    return 0;
}

HBRUSH WideFieldBrowseDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    // The brush is a member because Windows goes on using the returned handle after this call.
    if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}
