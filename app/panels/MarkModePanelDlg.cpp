/*
 * Shows the stage position and turns pad, button, scroll and wheel input into microscope moves.
 * UpdateControls copies the microscope's state to the controls, while SetZ is the path for
 * absolute focus moves from the scroll bar, the wheel and Undo. Jog pad and focus buttons go to
 * shared drive helpers instead. Scroll positions are negated Z throughout, and m_nUndoZ holds one
 * earlier Z or kNoUndoZ. The microscope is looked up on each use and may be null.
 */
#include "MarkModePanelDlg.h"

#include "AppMessages.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "Settings.h"

#include <cstdio>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// A COLORREF stores blue, green, red from the high byte down, so this is red 0xD9, green 0xE5,
// blue 0xF1.
constexpr COLORREF kLightBlue = 0xF1E5D9;
// The ground of background bitmap 758, behind the white read-outs.
constexpr COLORREF kGround = RGB(46, 62, 92);

struct ZButtonPlace {
    int id;
    UINT bitmaps[4];
    int y;
};
// Up fast, up, down, down fast, top to bottom.
constexpr ZButtonPlace kZButtons[4] = {
    {IDC_Z_UP_FAST, {397, 398, 397, 397}, 360},
    {IDC_Z_UP, {399, 400, 399, 399}, 396},
    {IDC_Z_DOWN, {401, 402, 401, 401}, 492},
    {IDC_Z_DOWN_FAST, {403, 404, 403, 403}, 528},
};

// The format must consume exactly one double; text beyond 63 characters is cut off.
CString Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return CString(text);
}

} // namespace

BEGIN_MESSAGE_MAP(MarkModePanelDlg, CBaseDialog)
ON_MESSAGE(WM_TEVOK_PAD_PRESSED, OnPadPressed)
ON_MESSAGE(WM_TEVOK_PAD_RELEASED, OnPadReleased)
ON_MESSAGE(WM_TEVOK_HOVER_PRESSED, OnZPressed)
ON_MESSAGE(WM_TEVOK_HOVER_RELEASED, OnZReleased)
ON_MESSAGE(WM_BUSY_STATE, OnBusyState)
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_BN_CLICKED(IDC_UNDO_Z, OnUndo)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

MarkModePanelDlg::MarkModePanelDlg(CWnd* parent) : CBaseDialog(IDD_CONDITION_PANEL, parent), m_jogPad(this)
{
    m_background.LoadBitmap(758);
    m_whiteBrush.CreateSolidBrush(kWhite);
    m_lightBrush.CreateSolidBrush(kLightBlue);
}

MarkModePanelDlg::~MarkModePanelDlg() = default;

MicroscopeControl* MarkModePanelDlg::Microscope() { return m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr; }

BOOL MarkModePanelDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // Everything of the shared template but the stage controls stays hidden in this mode.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        child->ShowWindow(SW_HIDE);

    const struct {
        CColorStatic& text;
        int id;
        int x, y, cx, cy;
    } texts[] = {
        {m_focusLabel, IDC_FOCUS_LABEL, 261, 336, 50, 18},
        {m_zText, IDC_Z_TEXT, 257, 444, 63, 30},
        {m_xText, IDC_X_TEXT, 102, 440, 56, 18},
        {m_yText, IDC_Y_TEXT, 102, 458, 56, 18},
    };
    for (const auto& t : texts) {
        // Subclassing comes first, since the colour and placement calls after it need the attached
        // control.
        t.text.SubclassDlgItem(t.id, this);
        t.text.SetTextColor(kWhite);
        t.text.SetBkColor(kGround);
        t.text.MoveWindow(t.x, t.y, t.cx, t.cy);
        t.text.ShowWindow(SW_SHOW);
    }
    m_undoButton.SubclassDlgItem(IDC_UNDO_Z, this);
    m_undoButton.LoadBitmaps(394, 395, 394, 396);
    m_undoButton.SetToolTipText("Undo");
    m_undoButton.SetWindowPos(nullptr, 315, 330, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_undoButton.ShowWindow(SW_SHOW);
    for (int i = 0; i < 4; ++i) {
        ZMoveButton& button = m_zButtons[i];
        button.SubclassDlgItem(static_cast<UINT>(kZButtons[i].id), this);
        button.LoadBitmaps(kZButtons[i].bitmaps[0], kZButtons[i].bitmaps[1], kZButtons[i].bitmaps[2],
                           kZButtons[i].bitmaps[3]);
        button.m_nNotifyId = kZButtons[i].id;
        button.SetWindowPos(nullptr, 266, kZButtons[i].y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        button.ShowWindow(SW_SHOW);
    }
    m_zScroll.SubclassDlgItem(IDC_Z_SCROLL, this);
    m_zScroll.MoveWindow(332, 360, 21, 198);
    m_zScroll.ShowWindow(SW_SHOW);
    if (MicroscopeControl* mic = Microscope())
        m_zScroll.SetScrollRange(-mic->m_state.zMax, -mic->m_state.zMin);
    m_jogPad.Create(35, 362, 95);
    ClearUndoZ();
    return TRUE;
}

BOOL MarkModePanelDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape are swallowed, as the dialog's default handling would treat them as OK or
    // Cancel and close the panel.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void MarkModePanelDlg::OnShowPanel()
{
    // An undo position from an earlier showing is dropped, so Undo starts disabled each time.
    ClearUndoZ();
    UpdateControls();
}

void MarkModePanelDlg::UpdateControls()
{
    MicroscopeControl* mic = Microscope();
    if (!mic)
        return;
    m_xText.SetWindowText(Format("X=%.2lf", PulsesToMicronsXY(mic->m_state.x)));
    m_yText.SetWindowText(Format("Y=%.2lf", PulsesToMicronsXY(mic->m_state.y)));
    // The range is set before the position, because a scroll bar clamps its position to the range
    // it has at that moment.
    m_zScroll.SetScrollRange(-mic->m_state.zMax, -mic->m_state.zMin);
    SetZ(mic->m_state.z, FALSE);
}

void MarkModePanelDlg::ShowZText(int z) { m_zText.SetWindowText(Format("%.2lf um", PulsesToMicronsZ(z))); }

// Without send this is display only and leaves Undo alone. With send, the old Z must be remembered
// before the move is ordered, since it is read from the microscope's current state.
void MarkModePanelDlg::SetZ(int z, BOOL send)
{
    m_zScroll.SetScrollPos(-z);
    ShowZText(z);
    if (!send)
        return;
    if (MicroscopeControl* mic = Microscope()) {
        RememberUndoZ();
        mic->MoveAbsoluteZ(z, 0, -1);
    }
}

void MarkModePanelDlg::RememberUndoZ()
{
    if (MicroscopeControl* mic = Microscope()) {
        m_nUndoZ = mic->m_state.z;
        m_undoButton.EnableWindow(TRUE);
    }
}

void MarkModePanelDlg::ClearUndoZ()
{
    m_nUndoZ = kNoUndoZ;
    m_undoButton.EnableWindow(FALSE);
}

LRESULT MarkModePanelDlg::OnPadPressed(WPARAM, LPARAM id)
{
    if (MicroscopeControl* mic = Microscope())
        HandleJogPadPressed(*mic, id);
    return 0;
}

LRESULT MarkModePanelDlg::OnPadReleased(WPARAM, LPARAM id)
{
    if (MicroscopeControl* mic = Microscope())
        HandleJogPadReleased(*mic, id);
    return 0;
}

LRESULT MarkModePanelDlg::OnZPressed(WPARAM, LPARAM notifyId)
{
    // The button drive does not pass through SetZ, so it is given the undo step as a callback.
    StartZButtonDrive(Microscope(), notifyId, [this] { RememberUndoZ(); });
    return 0;
}

LRESULT MarkModePanelDlg::OnZReleased(WPARAM, LPARAM notifyId)
{
    StopZButtonDrive(Microscope(), notifyId);
    return 0;
}

LRESULT MarkModePanelDlg::OnBusyState(WPARAM free, LPARAM)
{
    const BOOL enable = free != 0 ? TRUE : FALSE;
    // Unlocking does not enable Undo by itself; there must also be a remembered Z.
    m_undoButton.EnableWindow(enable && m_nUndoZ != kNoUndoZ);
    for (ZMoveButton& button : m_zButtons)
        button.EnableWindow(enable);
    m_zScroll.EnableWindow(enable);
    m_jogPad.EnableAll(enable);
    return 0;
}

void MarkModePanelDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    // Scroll messages from other bars, or with no bar at all, go to the base class.
    if (!bar || bar->GetSafeHwnd() != m_zScroll.GetSafeHwnd()) {
        CBaseDialog::OnVScroll(code, pos, bar);
        return;
    }
    int minPos = 0;
    int maxPos = 0;
    m_zScroll.GetScrollRange(SB_CTL, &minPos, &maxPos);
    if (code == SB_ENDSCROLL) {
        // Only the end of a scroll moves the stage; the wheel then follows the focus taken here.
        SetFocus();
        // The focus is read back rather than assumed to be this window, because a dialog may hand
        // it on to a child control. OnMouseWheel compares against this handle.
        m_hWheelWnd = ::GetFocus();
        SetZ(-m_zScroll.GetScrollPos(), TRUE);
        return;
    }
    const int next =
        ZScrollPosition(code, static_cast<int>(pos), m_zScroll.GetScrollPos(), minPos, maxPos, g_settings->RATE_Z);
    // While the thumb is being dragged, only the bar and the text follow; a position of -300 is
    // shown as Z 300 and nothing is sent.
    m_zScroll.SetScrollPos(next);
    ShowZText(-next);
}

BOOL MarkModePanelDlg::OnMouseWheel(UINT, short delta, CPoint)
{
    // The wheel works only after a scroll has ended on the bar and while the focus has not moved
    // since. A disabled bar, as during a busy state, blocks it too.
    if (!m_hWheelWnd || ::GetFocus() != m_hWheelWnd || !m_zScroll.IsWindowEnabled())
        return FALSE;
    int minPos = 0;
    int maxPos = 0;
    m_zScroll.GetScrollRange(SB_CTL, &minPos, &maxPos);
    // Only the sign of delta counts, so one message is one line step however large its delta. Each
    // step is sent at once and replaces the undo position, so Undo takes back the last step, not
    // the whole turn.
    const int next = ZScrollPosition(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0, m_zScroll.GetScrollPos(), minPos, maxPos,
                                     g_settings->RATE_Z);
    SetZ(-next, TRUE);
    return TRUE;
}

void MarkModePanelDlg::OnUndo()
{
    if (m_nUndoZ != kNoUndoZ)
        SetZ(m_nUndoZ, TRUE);
}

BOOL MarkModePanelDlg::OnEraseBkgnd(CDC* dc)
{
    BITMAP bm{};
    // Without a usable bitmap the base class paints the background.
    if (!m_background.GetSafeHandle() || !m_background.GetBitmap(&bm))
        return CBaseDialog::OnEraseBkgnd(dc);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_background);
    dc->BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    // The bitmap is taken out of the memory DC before that DC is destroyed, which leaves it free
    // to be selected at the next paint.
    mem.SelectObject(old);
    return TRUE;
}

HBRUSH MarkModePanelDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    // The brushes remain members of the panel, so callers must not delete the returned handles.
    // Static texts fall through to the base class.
    if (kind == CTLCOLOR_BTN || kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    if (kind == CTLCOLOR_SCROLLBAR)
        return static_cast<HBRUSH>(m_lightBrush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}
