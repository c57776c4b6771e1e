/*
 * Lets the user edit the process-wide Z-stack settings through a page of controls. The step and
 * count handlers read a box or a spin delta, change g_settings and call Refresh, which reads the
 * settings back, applies the pairing rule, stores the result and rewrites the controls, so the
 * page shows what is stored. Refresh ends by having the setting panel and the wide-field view
 * update their register state. The order buttons go through WarnSequenceChange instead. Limits,
 * rounding and texts come from the functions of ZStackRules.
 */
#include "ZStackPaneDlg.h"

#include "MainWindowServices.h"
#include "Settings.h"
#include "TimeLapseSettingDlg.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"

#include <cstdlib>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Pixel layout inside the 366 x 164 pane.
const struct {
    // The two sequence buttons have no row here; OnInitDialog places them relative to the sequence
    // label.
    int id;
    int x, y, cx, cy;
} kPlaces[] = {
    {IDC_ZSTACK_ADD, 8, 6, 196, 18},
    {IDC_ZSTACK_INDEPENDENT, 212, 6, 146, 18},
    {IDC_ZSTACK_STEP_LABEL, 8, 34, 44, 18},
    {IDC_ZSTACK_STEP, 56, 32, 56, 22},
    {IDC_ZSTACK_STEP_SPIN, 112, 32, 16, 22},
    {IDC_ZSTACK_STEP_UNIT, 132, 34, 30, 18},
    {IDC_ZSTACK_DOWN_LABEL, 8, 62, 44, 18},
    {IDC_ZSTACK_DOWN, 56, 60, 40, 22},
    {IDC_ZSTACK_DOWN_SPIN, 96, 60, 16, 22},
    {IDC_ZSTACK_DOWN_UNIT, 116, 62, 40, 18},
    {IDC_ZSTACK_UP_LABEL, 8, 90, 44, 18},
    {IDC_ZSTACK_UP, 56, 88, 40, 22},
    {IDC_ZSTACK_UP_SPIN, 96, 88, 16, 22},
    {IDC_ZSTACK_UP_UNIT, 116, 90, 40, 18},
    {IDC_ZSTACK_FROM_LABEL, 180, 62, 40, 18},
    {IDC_ZSTACK_LOWEST, 222, 62, 80, 18},
    {IDC_ZSTACK_FROM_UNIT, 306, 62, 30, 18},
    {IDC_ZSTACK_TO_LABEL, 180, 90, 40, 18},
    {IDC_ZSTACK_HIGHEST, 222, 90, 80, 18},
    {IDC_ZSTACK_TO_UNIT, 306, 90, 30, 18},
    {IDC_ZSTACK_SEQUENCE_LABEL, 8, 120, 110, 18},
    {IDC_ZSTACK_MESSAGE, 8, 146, 350, 16},
};

} // namespace

// The boxes commit when they lose the focus, not on each keystroke, so a half-typed number is
// never stored or rewritten under the caret.
BEGIN_MESSAGE_MAP(ZStackPaneDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ZSTACK_ADD, OnRegisterWithZStack)
ON_BN_CLICKED(IDC_ZSTACK_INDEPENDENT, OnIndependentSteps)
ON_EN_KILLFOCUS(IDC_ZSTACK_STEP, OnStepKillFocus)
ON_EN_KILLFOCUS(IDC_ZSTACK_DOWN, OnDownKillFocus)
ON_EN_KILLFOCUS(IDC_ZSTACK_UP, OnUpKillFocus)
ON_NOTIFY(UDN_DELTAPOS, IDC_ZSTACK_STEP_SPIN, OnStepSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_ZSTACK_DOWN_SPIN, OnDownSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_ZSTACK_UP_SPIN, OnUpSpin)
ON_BN_CLICKED(IDC_ZSTACK_SEQUENCE_ZFIRST, OnSequenceZStackFirst)
ON_BN_CLICKED(IDC_ZSTACK_SEQUENCE_CHFIRST, OnSequenceChannelFirst)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ZStackPaneDlg::ZStackPaneDlg(CWnd* parent) : CBaseDialog(IDD_ZSTACK_PANE, parent), m_white(kWhite) { }

ZStackPaneDlg::~ZStackPaneDlg() = default;

BOOL ZStackPaneDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // Has to run before the sequence buttons are placed, since their position is taken from the
    // label as moved here.
    for (const auto& p : kPlaces)
        if (CWnd* item = GetDlgItem(p.id))
            item->MoveWindow(p.x, p.y, p.cx, p.cy);
    m_message.SubclassDlgItem(IDC_ZSTACK_MESSAGE, this);
    m_message.SetBkColor(kWhite);
    m_message.SetTextColor(RGB(255, 0, 0));

    m_zstackFirst.SubclassDlgItem(IDC_ZSTACK_SEQUENCE_ZFIRST, this);
    m_zstackFirst.LoadBitmaps(IDB_ZSTACK_FIRST, IDB_ZSTACK_FIRST_CHECKED, IDB_ZSTACK_FIRST);
    m_zstackFirst.SetToolTipText("Zstack-MultiCh");
    m_channelFirst.SubclassDlgItem(IDC_ZSTACK_SEQUENCE_CHFIRST, this);
    m_channelFirst.LoadBitmaps(IDB_CHANNEL_FIRST, IDB_CHANNEL_FIRST_CHECKED, IDB_CHANNEL_FIRST);
    m_channelFirst.SetToolTipText("MultiCh-Zstack");
    CRect label;
    GetDlgItem(IDC_ZSTACK_SEQUENCE_LABEL)->GetWindowRect(&label);
    ScreenToClient(&label);
    // With the label at 8, 120 and 110 x 18 in size, its right edge is 118 and its centre 129, so
    // the buttons land at x 130 and 220, y 116.
    const int top = label.CenterPoint().y - 13;
    m_zstackFirst.SetWindowPos(nullptr, label.right + 12, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_channelFirst.SetWindowPos(nullptr, label.right + 102, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    // The limits bind typing only: Refresh can still show a longer step such as 100.00. Two digits
    // keep a typed count at 99 or less.
    static_cast<CEdit*>(GetDlgItem(IDC_ZSTACK_STEP))->SetLimitText(5);
    static_cast<CEdit*>(GetDlgItem(IDC_ZSTACK_DOWN))->SetLimitText(2);
    static_cast<CEdit*>(GetDlgItem(IDC_ZSTACK_UP))->SetLimitText(2);
    return TRUE;
}

void ZStackPaneDlg::OnShowPanel()
{
    // Enabling comes before Refresh, which reads the enabled state of the ADD box. The up box and
    // its spin are left out because Refresh decides about them.
    for (int id : {IDC_ZSTACK_ADD, IDC_ZSTACK_INDEPENDENT, IDC_ZSTACK_STEP, IDC_ZSTACK_STEP_SPIN, IDC_ZSTACK_DOWN,
                   IDC_ZSTACK_DOWN_SPIN, IDC_ZSTACK_LOWEST, IDC_ZSTACK_HIGHEST})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(TRUE);
    Refresh(FALSE);
    SyncSequenceButtons();
}

ZStackSetting ZStackPaneDlg::ReadSetting() const
{
    // All four values come from one snapshot, so they belong to the same state of the settings.
    const auto s = g_settings.Snapshot();
    return ZStackSetting{s->INDEPENDENT != 0, s->STEP, s->DOWN_STEPS, s->UP_STEPS};
}

void ZStackPaneDlg::StoreSetting(const ZStackSetting& z)
{
    g_settings.Change([&](AppSettings& s) {
        s.INDEPENDENT = z.independent ? 1 : 0;
        s.STEP = z.step;
        s.DOWN_STEPS = z.down;
        s.UP_STEPS = z.up;
    });
}

// Code 0 or an unknown code gives an empty text, which clears the line.
void ZStackPaneDlg::SetRegisterState(int code) { m_message.SetWindowText(RegisterRefusalText(code).c_str()); }

// `upChanged` names the count that gives way when independent counts add up to more than 98: with
// 60 down and 50 up, FALSE makes down 48 and TRUE makes up 38.
void ZStackPaneDlg::Refresh(BOOL upChanged)
{
    ZStackSetting z = ReadSetting();
    ApplyPairing(z, upChanged != FALSE);
    // Pairing may have altered the counts, so they are written back before anything is shown.
    StoreSetting(z);

    CWnd* add = GetDlgItem(IDC_ZSTACK_ADD);
    // A disabled ADD box is shown unchecked whatever the setting says; the stored ADD value is not
    // touched.
    const bool addEnabled = add->IsWindowEnabled() != FALSE;
    CheckDlgButton(IDC_ZSTACK_ADD, addEnabled && g_settings->ADD ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ZSTACK_INDEPENDENT, z.independent ? BST_CHECKED : BST_UNCHECKED);
    const ZStackTexts texts = FormatZStackTexts(z, g_settings->RATE_Z);
    SetDlgItemText(IDC_ZSTACK_STEP, texts.step.c_str());
    SetDlgItemText(IDC_ZSTACK_DOWN, texts.down.c_str());
    SetDlgItemText(IDC_ZSTACK_UP, texts.up.c_str());
    SetDlgItemText(IDC_ZSTACK_LOWEST, texts.lowest.c_str());
    SetDlgItemText(IDC_ZSTACK_HIGHEST, texts.highest.c_str());
    // While the counts are paired, up is a copy of down and any entry would be overwritten, so its
    // box and spin are locked.
    const BOOL upEnabled = addEnabled && z.independent;
    GetDlgItem(IDC_ZSTACK_UP)->EnableWindow(upEnabled);
    GetDlgItem(IDC_ZSTACK_UP_SPIN)->EnableWindow(upEnabled);
    NotifyRegisterState();
}

void ZStackPaneDlg::NotifyRegisterState()
{
    if (!m_pMainDlg)
        return;
    // The planes of a new point must fit the Z drive's range: the register state follows them.
    if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
        setting->UpdateRegisterState();
    m_pMainDlg->UpdateWideFieldRegisterState(FALSE);
}

void ZStackPaneDlg::SyncSequenceButtons()
{
    // Sequence 0 checks the first button and 1 the second; another value leaves both unchecked.
    // SetCheck is called only where the shown state differs.
    const int sequence = g_settings->ZSTACK_SEQUENCE;
    if ((m_zstackFirst.GetCheck() == BST_CHECKED) != (sequence == 0))
        m_zstackFirst.SetCheck(sequence == 0 ? BST_CHECKED : BST_UNCHECKED);
    if ((m_channelFirst.GetCheck() == BST_CHECKED) != (sequence == 1))
        m_channelFirst.SetCheck(sequence == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void ZStackPaneDlg::OnRegisterWithZStack()
{
    const bool on = IsDlgButtonChecked(IDC_ZSTACK_ADD) == BST_CHECKED;
    g_settings.Change([&](AppSettings& s) { s.ADD = on ? 1 : 0; });
    // No Refresh is needed, since no other control of the page depends on whether ADD is checked.
    NotifyRegisterState();
}

void ZStackPaneDlg::OnIndependentSteps()
{
    const bool on = IsDlgButtonChecked(IDC_ZSTACK_INDEPENDENT) == BST_CHECKED;
    g_settings.Change([&](AppSettings& s) {
        s.INDEPENDENT = on ? 1 : 0;
        // Going back to paired counts drops the separate up count. With 60 down and 20 up, both
        // become 60 here and Refresh then bounds both to 49.
        if (!on)
            s.UP_STEPS = s.DOWN_STEPS;
    });
    Refresh(FALSE);
}

int ZStackPaneDlg::ReadInt(int id, bool& ok) const
{
    CString text;
    GetDlgItemText(id, text);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Only a text without a leading number fails: "12a" reads as 12, while an empty box gives ok =
    // false and the value 0.
    ok = end != text.c_str();
    return static_cast<int>(value);
}

void ZStackPaneDlg::OnStepKillFocus()
{
    CString text;
    GetDlgItemText(IDC_ZSTACK_STEP, text);
    char* end = nullptr;
    const double microns = std::strtod(text.c_str(), &end);
    // Text that doesn't start with a number leaves the setting alone and stays in the box until
    // the next Refresh.
    if (end == text.c_str())
        return;
    const int step = StepPulsesFromMicrons(microns, g_settings->RATE_Z);
    g_settings.Change([&](AppSettings& s) { s.STEP = step; });
    Refresh(FALSE);
}

void ZStackPaneDlg::OnDownKillFocus()
{
    bool ok = false;
    const int typed = ReadInt(IDC_ZSTACK_DOWN, ok);
    if (!ok)
        return;
    g_settings.Change([&](AppSettings& s) { s.DOWN_STEPS = BoundTypedPlanes(typed); });
    Refresh(FALSE);
}

void ZStackPaneDlg::OnUpKillFocus()
{
    bool ok = false;
    const int typed = ReadInt(IDC_ZSTACK_UP, ok);
    if (!ok)
        return;
    g_settings.Change([&](AppSettings& s) { s.UP_STEPS = BoundTypedPlanes(typed); });
    // TRUE makes the count just typed give way: 50 up typed beside 60 down is stored as 38.
    Refresh(TRUE);
}

void ZStackPaneDlg::OnStepSpin(NMHDR* nm, LRESULT* result)
{
    // Only the sign of the delta matters to SpinStep; the spin control's own position is not used.
    // The result 0 lets the control go on with its change.
    const int delta = reinterpret_cast<NMUPDOWN*>(nm)->iDelta;
    g_settings.Change([&](AppSettings& s) { s.STEP = SpinStep(s.STEP, delta); });
    Refresh(FALSE);
    *result = 0;
}

void ZStackPaneDlg::OnDownSpin(NMHDR* nm, LRESULT* result)
{
    const int delta = reinterpret_cast<NMUPDOWN*>(nm)->iDelta;
    // At the limit the press has no effect: with 50 down and 48 up, down goes to 51 and Refresh
    // takes it back to 50.
    g_settings.Change([&](AppSettings& s) { s.DOWN_STEPS = SpinPlanes(s.DOWN_STEPS, delta); });
    Refresh(FALSE);
    *result = 0;
}

void ZStackPaneDlg::OnUpSpin(NMHDR* nm, LRESULT* result)
{
    const int delta = reinterpret_cast<NMUPDOWN*>(nm)->iDelta;
    g_settings.Change([&](AppSettings& s) { s.UP_STEPS = SpinPlanes(s.UP_STEPS, delta); });
    Refresh(TRUE);
    *result = 0;
}

// Stores the new order of planes and channels, after a notice if a registered point has a stack.
// The notice offers no choice; the change follows in either case.
void ZStackPaneDlg::WarnSequenceChange(int sequence)
{
    bool withPlanes = false;
    if (m_pDocument) {
        // `lists` lives in this block only, so it is gone before the message box starts its modal
        // loop.
        auto lists = m_pDocument->Lists();
        // A point counts when its first condition has more than one plane; the search ends at the
        // first such point.
        for (int i = 0; i < lists->points.GetSize() && !withPlanes; ++i)
            withPlanes =
                lists->points[i].conditions.GetSize() > 0 && lists->points[i].conditions[0].zStack.GetSize() > 1;
    }
    if (withPlanes)
        MessageBox("Z-stack sequence of all the registered points is changed.", nullptr, MB_OK);
    g_settings.Change([&](AppSettings& s) { s.ZSTACK_SEQUENCE = sequence; });
    // Sets both buttons from the stored order, so that they exclude each other whatever the click
    // did to their checks.
    SyncSequenceButtons();
    // The round time estimate depends on the order.
    if (m_pMainDlg)
        if (TimeLapseSettingDlg* setting = m_pMainDlg->GetSettingPanel())
            setting->CheckDiskAndInterval();
}

void ZStackPaneDlg::OnSequenceZStackFirst() { WarnSequenceChange(0); }

void ZStackPaneDlg::OnSequenceChannelFirst() { WarnSequenceChange(1); }

BOOL ZStackPaneDlg::PreTranslateMessage(MSG* msg)
{
    // Enter commits the box that has the focus and is then swallowed, since the dialog's default
    // handling would take it as OK. The focus stays, so leaving the box later commits it again.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        if (focus == GetDlgItem(IDC_ZSTACK_STEP)->m_hWnd)
            OnStepKillFocus();
        else if (focus == GetDlgItem(IDC_ZSTACK_DOWN)->m_hWnd)
            OnDownKillFocus();
        else if (focus == GetDlgItem(IDC_ZSTACK_UP)->m_hWnd)
            OnUpKillFocus();
        return TRUE;
    }
    // Escape would otherwise cancel the dialog and take the page away.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

HBRUSH ZStackPaneDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The message line has its own colours, set in OnInitDialog, so the base handling is kept for
    // it.
    if (wnd && wnd->m_hWnd == m_message.m_hWnd)
        return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
    dc->SetBkColor(kWhite);
    // The brush stays owned by m_white and must live as long as the window paints with it.
    return static_cast<HBRUSH>(m_white.GetSafeHandle());
}
