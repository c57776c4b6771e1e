/*
 * Lets the user type or spin a percentage and keeps it between 1 and 100. The start value, leaving
 * the edit, the spin and OK all end in SetValue, so m_nValue and the shown text stay equal. The
 * dialog starts from MIXED_PERCENT but does not write it back; the caller finds the result in
 * m_nValue.
 */
#include "SuperposePercentDlg.h"

#include "Settings.h"
#include "WaitUtil.h"

#include <cstdlib>
#include <string>

namespace {
constexpr UINT kWmHelp = 0x0053;
enum : int { IDC_PERCENT_EDIT = 1170, IDC_PERCENT_SPIN = 1365, IDC_PERCENT_SIGN = 1482, IDC_PERCENT_LABEL = 1483 };
} // namespace

int ClampSuperposePercent(int value)
{
    if (value < 2)
        return 1;
    if (value >= 100)
        return 100;
    return value;
}

BEGIN_MESSAGE_MAP(SuperposePercentDlg, CDialog)
ON_EN_KILLFOCUS(IDC_PERCENT_EDIT, OnKillFocusEdit)
ON_NOTIFY(UDN_DELTAPOS, IDC_PERCENT_SPIN, OnDeltaPosSpin)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

SuperposePercentDlg::SuperposePercentDlg(CWnd* parent) : CDialog(IDD, parent) { }

void SuperposePercentDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

BOOL SuperposePercentDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRect client;
    GetClientRect(client);
    // This offset uses the width before SetClientSize changes it further down.
    SetWindowPos(nullptr, client.Width() - 180, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    const struct {
        int id, x;
    } places[] = {{IDC_PERCENT_LABEL, 54}, {IDC_PERCENT_EDIT, 122}, {IDC_PERCENT_SPIN, 183}, {IDC_PERCENT_SIGN, 204}};
    for (const auto& p : places)
        if (CWnd* wnd = GetDlgItem(p.id))
            wnd->SetWindowPos(nullptr, p.x, 32, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_ok.SetWindowPos(nullptr, 20, 88, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 162, 88, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 304, 139);
    SetValue(g_settings->MIXED_PERCENT);
    return TRUE;
}

void SuperposePercentDlg::SetValue(int value)
{
    m_nValue = ClampSuperposePercent(value);
    SetDlgItemText(IDC_PERCENT_EDIT, std::to_string(m_nValue).c_str());
}

void SuperposePercentDlg::OnKillFocusEdit()
{
    CString text;
    GetDlgItemText(IDC_PERCENT_EDIT, text);
    // Text without a leading number reads as 0, which the clamp turns into 1.
    SetValue(std::atoi(text.c_str()));
}

void SuperposePercentDlg::OnDeltaPosSpin(NMHDR* header, LRESULT* result)
{
    CString text;
    GetDlgItemText(IDC_PERCENT_EDIT, text);
    // The delta is subtracted: 50 in the edit with iDelta -1 becomes 51. Starting from the text
    // makes a typed but uncommitted number count.
    SetValue(std::atoi(text.c_str()) - reinterpret_cast<const NMUPDOWN*>(header)->iDelta);
    *result = 0;
}

void SuperposePercentDlg::OnOK()
{
    // Enter can trigger OK while the edit still has the focus, so the text is taken over here
    // first.
    OnKillFocusEdit();
    CDialog::OnOK();
}
