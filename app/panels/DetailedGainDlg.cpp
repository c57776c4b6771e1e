/*
 * Holds one gain value in hundredths and keeps a text box with two decimals and a spin control in
 * step with it. Typed text is parsed when the box loses the focus or OK is pressed, and a spin
 * step is added to the held number; both results are clamped to the same limits and go through
 * SetValue, which updates number, text and spin position together. The upper limit comes from the
 * camera model when the dialog opens.
 */
#include "DetailedGainDlg.h"

#include "CameraControl.h"
#include "MainWindowServices.h"
#include "WaitUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr UINT kWmHelp = 0x0053;
constexpr int IDC_GAIN_EDIT = 1150;
constexpr int IDC_GAIN_SPIN = 1359;
} // namespace

int ParseDetailedGainText(const char* text, int minimum, int maximum)
{
    // atof gives 0 for null, empty or non-numeric text, and the clamp then raises it to the
    // minimum. With limits 100 and 4599, "1.5" becomes 150 and "99" becomes 9900, cut to 4599.
    const double v = std::atof(text ? text : "") * 100.0;
    const long hundredths = std::lround(v);
    return static_cast<int>(std::clamp<long>(hundredths, minimum, maximum));
}

int DetailedGainMaximum(int cameraModel) { return cameraModel == 12 || cameraModel == 13 ? 4600 : 4599; }

BEGIN_MESSAGE_MAP(DetailedGainDlg, CBaseDialog)
ON_EN_KILLFOCUS(IDC_GAIN_EDIT, OnKillFocusEdit)
ON_NOTIFY(UDN_DELTAPOS, IDC_GAIN_SPIN, OnDeltaPosSpin)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

DetailedGainDlg::DetailedGainDlg(CWnd* parent) : CBaseDialog(IDD, parent) { }

void DetailedGainDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_GAIN_SPIN, m_spin);
}

BOOL DetailedGainDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    if (CWnd* edit = GetDlgItem(IDC_GAIN_EDIT))
        edit->MoveWindow(55, 24, 154, 24);
    m_spin.MoveWindow(210, 24, 16, 24);
    m_ok.SetWindowPos(nullptr, 12, 72, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 146, 72, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 280, 115);

    const CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    // Without a camera the model counts as 0, which gives the limit 4599.
    m_nMax = DetailedGainMaximum(camera ? camera->m_state.cameraModel.load() : 0);
    m_spin.SetRange32(m_nMin, m_nMax);
    SetValue(m_nValue);
    return TRUE;
}

void DetailedGainDlg::SetValue(int value)
{
    m_nValue = value;
    char text[32];
    std::snprintf(text, sizeof text, "%.02lf", value * 0.01);
    SetDlgItemText(IDC_GAIN_EDIT, text);
    m_spin.SetPos(value);
}

void DetailedGainDlg::OnKillFocusEdit()
{
    CString text;
    GetDlgItemText(IDC_GAIN_EDIT, text);
    const int v = ParseDetailedGainText(text.c_str(), m_nMin, m_nMax);
    if (v != m_nValue)
        SetValue(v);
}

void DetailedGainDlg::OnDeltaPosSpin(NMHDR* header, LRESULT* result)
{
    // The notification arrives before the control has moved, so the new number is the held value
    // plus the announced step.
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(header);
    const int v = std::clamp(m_nValue + updown->iDelta, m_nMin, m_nMax);
    if (v != m_nValue)
        SetValue(v);
    *result = 0;
}

void DetailedGainDlg::OnOK()
{
    // A value typed and confirmed with OK counts like one left with the focus.
    OnKillFocusEdit();
    CBaseDialog::OnOK();
}
