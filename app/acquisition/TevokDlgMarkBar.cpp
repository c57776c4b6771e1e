// The mark registration bar of mode 4 and its registration worker: for each of the four wells the
// mark's stage position is stored in the microscope and the wide focus makes the mark's focus the
// well's Z origin, then the dish moves on.
#include "MarkRegistrationBar.h"

#include "LiveDlg.h"
#include "LogFile.h"
#include "Settings.h"

#include <cstdio>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kWells = 4;
constexpr int kSeekImages = 9;

// The format may use fewer than four values; the surplus ones are ignored. Text beyond 127
// characters is cut off.
std::string Printf(const char* format, int a, int b = 0, int c = 0, int d = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Counts the heights on both sides of the middle one, plus the middle. Range 10 with pitch 3 gives
// 10 / 3 = 3 steps a side, so 7 heights. A pitch of zero or less counts as 1, which avoids a
// division by zero.
int WideZSteps(const AppSettings& s) { return 2 * (s.AF_RANGE_WIDE / std::max(1, s.AF_PITCH_WIDE)) + 1; }
int SeekSteps(const AppSettings& s) { return 2 * s.ADJUST_STEPS + 1; }

} // namespace

// In codes 5 and 6, -1 marks a value that does not apply: a == -1 means finished, b == -1 means no
// inner count yet. An unknown code gives an empty text.
std::string MarkStatusText(int code, int a, int b, int zSteps, int seekSteps)
{
    switch (code) {
    case 0: return "Set the mark to the center of the screen.";
    case 1: return "Marker seeking...";
    case 2: return "Select the image where the marker is clearly.";
    case 3: return "Moving reference mark position...";
    case 4: return "Return to the Live observation mode...";
    case 5:
        if (a == -1)
            return "Mark registration finished.";
        if (b == -1)
            return Printf("Mark registration... (well : %d / %d)", a, kWells);
        return Printf("Mark registration... (well : %d / %d, z : %d / %d)", a, kWells, b, zSteps);
    case 6:
        if (a == -1)
            return "Marker seek finished.";
        if (b == -1)
            return Printf("Marker seeking... (z : %d / %d)", a, seekSteps);
        return Printf("Marker seeking... (z : %d / %d, image : %d / %d)", a, seekSteps, b, kSeekImages);
    case 7: return Printf("Moving dish... (well : %d)", a);
    case 8: return "Error occurred.";
    default: return "";
    }
}

// The order of the tests is the priority: returning hides everything else, and the mode only
// counts once the bar is ready.
int AutoMarkStatusCode(bool returning, bool ready, int barMode)
{
    if (returning)
        return 4;
    if (!ready)
        return 3;
    return barMode == 0 ? 0 : 2;
}

// One progress step per status message. With range / pitch = 3, a well takes one message for its
// start, 7 heights and one dish move, which is 9; four wells make 36 = 8 * 3 + 12. A change to the
// messages sent in RunRegistration must be matched here.
int MarkRegistrationProgressRange(int rangeWide, int pitchWide)
{
    return 8 * (rangeWide / std::max(1, pitchWide)) + 12;
}

// Nine images at each of the 2 * adjustSteps + 1 heights: 3 steps give 7 heights and 63 images,
// the same as 18 * 3 + 9.
int MarkerSeekProgressRange(int adjustSteps) { return 18 * adjustSteps + kSeekImages; }

// ---- MarkRegistrationBar ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(MarkRegistrationBar, CBaseDialog)
ON_BN_CLICKED(MarkRegistrationBar::IDC_MARKER_SEEK, OnMarkerSeek)
ON_BN_CLICKED(MarkRegistrationBar::IDC_MARK_REGISTRATION, OnMarkRegistration)
ON_BN_CLICKED(MarkRegistrationBar::IDC_CANCEL_MARK, OnCancelMark)
ON_BN_CLICKED(MarkRegistrationBar::IDC_EXIT_SEEK, OnExitSeek)
ON_WM_TIMER()
ON_MESSAGE(WM_MARK_REGISTRATION_DONE, OnRegistrationDone)
ON_MESSAGE(WM_BUSY_STATE, OnBusyState)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

MarkRegistrationBar::MarkRegistrationBar(TevokDlg& main) : CBaseDialog(IDD, nullptr), m_main(main)
{
    m_whiteBrush.CreateSolidBrush(kWhite);
}

// The registration thread works on this object through a raw pointer, so the worker is stopped
// before the members are destroyed.
MarkRegistrationBar::~MarkRegistrationBar() { m_worker.StopAll(); }

void MarkRegistrationBar::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    DDX_Control(dx, IDC_STATUS, m_status);
    DDX_Control(dx, IDC_CANCEL_MARK, m_btnCancel);
    DDX_Control(dx, IDC_EXIT_SEEK, m_btnExit);
    DDX_Control(dx, IDC_MARK_REGISTRATION, m_btnMarkRegistration);
    DDX_Control(dx, IDC_MARKER_SEEK, m_btnMarkerSeek);
}

BOOL MarkRegistrationBar::OnInitDialog()
{
    // The base call comes first, since it runs DoDataExchange and so attaches the controls used
    // below.
    CBaseDialog::OnInitDialog();
    m_statusFont.CreatePointFont(180, "Arial Narrow");
    m_status.SetFont(&m_statusFont);
    m_status.MoveWindow(8, 0, 800, 32);
    m_progress.MoveWindow(8, 40, 800, 32);
    m_progress.ShowWindow(SW_HIDE);

    // Cancel and Exit share one place on the bar; SetMode shows one and hides the other.
    const struct {
        CHoverButton& button;
        UINT normal, pressed, hover, disabled;
        int x, y;
        const char* tip;
    } buttons[] = {
        {m_btnMarkerSeek, 684, 685, 684, 686, 8, 88, "Open the simple wide field window to search reference mark"},
        {m_btnMarkRegistration, 687, 688, 687, 689, 8, 128, "To search Z-position of reference mark of all dishes"},
        {m_btnCancel, 693, 694, 693, 695, 617, 128, "Return to the Live observation mode"},
        {m_btnExit, 693, 694, 693, 695, 617, 128, "Exit marker seek mode"},
    };
    for (const auto& b : buttons) {
        b.button.LoadBitmaps(b.normal, b.pressed, b.hover, b.disabled);
        b.button.SetBackgroundColor(kWhite);
        b.button.SetToolTipText(b.tip);
        b.button.SetWindowPos(nullptr, b.x, b.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    m_nMode = 0;
    m_btnExit.ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL MarkRegistrationBar::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape are swallowed, or the dialog would take them as OK and Cancel and could
    // close the bar.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

CHoverButton& MarkRegistrationBar::Button(UINT id)
{
    switch (id) {
    case IDC_CANCEL_MARK: return m_btnCancel;
    case IDC_EXIT_SEEK: return m_btnExit;
    case IDC_MARK_REGISTRATION: return m_btnMarkRegistration;
    default: return m_btnMarkerSeek;
    }
}

std::string MarkRegistrationBar::GetStatusText() const
{
    CString text;
    m_status.GetWindowText(text);
    return text.c_str();
}

void MarkRegistrationBar::OnShowPanel()
{
    m_bReady = 0;
    m_bReturning = 0;
    ShowProgress(FALSE);
    SetStatus(-1);
    // The old grid is reset before the view is switched, so that ShowMarkerSeekView(0) does not
    // find a finished capture and move to its height.
    m_main.ResetMarkerSeek();
    m_main.ShowMarkerSeekView(0);
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTicks = 0;
    m_nTimer = SetTimer(IDT_MARKER_SEEK, 100, nullptr);
    ShowWindow(SW_SHOW);
}

void MarkRegistrationBar::OnHidePanel()
{
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
}

void MarkRegistrationBar::SetMode(int mode)
{
    m_nMode = mode;
    const int show0 = mode == 0 ? SW_SHOW : SW_HIDE;
    m_btnMarkerSeek.ShowWindow(show0);
    m_btnMarkRegistration.ShowWindow(show0);
    m_btnCancel.ShowWindow(show0);
    m_btnExit.ShowWindow(mode == 0 ? SW_HIDE : SW_SHOW);
    // This goes to the main window, not to this bar's own OnBusyState, and returns only when it
    // has been handled there.
    m_main.SendMessage(WM_BUSY_STATE, 1, 0);
}

// Code -1 picks the text from the bar's state through AutoMarkStatusCode. The registration thread
// calls this too; setting the text from there waits for the interface thread to handle it.
void MarkRegistrationBar::SetStatus(int code, int a, int b)
{
    const AppSettings settings = *g_settings.Snapshot();
    if (code == -1)
        code = AutoMarkStatusCode(m_bReturning != 0, m_bReady != 0, m_nMode);
    m_status.SetWindowText(MarkStatusText(code, a, b, WideZSteps(settings), SeekSteps(settings)).c_str());
    // Only registration (5), seek (6) and dish moves (7) advance the progress bar, by one for each
    // call, so a repeated message also counts as a step.
    if (code >= 5 && code <= 7)
        m_progress.OffsetPos(1);
}

void MarkRegistrationBar::ShowProgress(BOOL show) { m_progress.ShowWindow(show ? SW_SHOW : SW_HIDE); }

void MarkRegistrationBar::SetProgressRange(int total)
{
    m_progress.SetRange32(0, total);
    m_progress.SetPos(0);
}

void MarkRegistrationBar::OnTimer(UINT_PTR id)
{
    // A timer message already queued can still arrive after KillTimer. m_nTimer is 0 by then, so
    // it goes to the base class and Prepare does not run twice.
    if (id != IDT_MARKER_SEEK || id != m_nTimer) {
        CBaseDialog::OnTimer(id);
        return;
    }
    // Without a live image the bar waits one second before it moves the devices.
    LiveDlg* live = m_main.GetLivePanel();
    const bool liveRunning = live && live->m_bLive;
    // Ticks are counted only in mode 0 without a live image: at 100 ms each, nine return here and
    // the tenth goes on. With a live image, or in another mode, the first tick goes on.
    if (m_nMode == 0 && !liveRunning && ++m_nTicks < 10)
        return;
    KillTimer(m_nTimer);
    m_nTimer = 0;
    Prepare();
}

void MarkRegistrationBar::Prepare()
{
    m_main.m_microscope.InitializeDish();
    m_main.ApplyAutofocusCondition(1);
    if (LiveDlg* live = m_main.GetLivePanel()) {
        if (live->IsWindowVisible() && !live->m_bLive)
            live->StartLive();
        live->SetOverlayBox(1, live->m_defaultMarkerBox);
    }
    // The flag must be set before the status is chosen, or the text would stay at code 3.
    m_bReady = 1;
    SetStatus(-1);
}

bool MarkRegistrationBar::CoverRefused()
{
    if (m_main.m_microscope.IsChamberCoverOpened()) {
        AfxMessageBox("Chamber cover is opened.", MB_OK);
        return true;
    }
    if (m_main.m_microscope.IsFilterCoverOpened()) {
        AfxMessageBox("Filter cover is opened.", MB_OK);
        return true;
    }
    return false;
}

void MarkRegistrationBar::OnMarkerSeek()
{
    if (CoverRefused())
        return;
    // The range is set, and the position put back to zero, before the view is shown, so that steps
    // reported by the seek count from the start.
    SetProgressRange(MarkerSeekProgressRange(g_settings->ADJUST_STEPS));
    ShowProgress(TRUE);
    m_main.ShowMarkerSeekView(1);
}

void MarkRegistrationBar::OnExitSeek() { m_main.ShowMarkerSeekView(0); }

void MarkRegistrationBar::OnCancelMark()
{
    // The flag keeps automatic status texts at code 4 until OnShowPanel clears it.
    m_bReturning = 1;
    SetStatus(4);
    ReturnToLive();
}

void MarkRegistrationBar::ReturnToLive()
{
    // Stopping the timer keeps a waiting Prepare from moving the devices and starting live after
    // the return has begun.
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    m_main.EndMarkerSeek();
}

void MarkRegistrationBar::EnableWorkButtons(BOOL enable)
{
    m_btnMarkerSeek.EnableWindow(enable);
    m_btnMarkRegistration.EnableWindow(enable);
    m_btnCancel.EnableWindow(enable);
}

void MarkRegistrationBar::OnMarkRegistration()
{
    if (m_bRunning || CoverRefused())
        return;
    if (m_main.m_microscope.m_state.temperatureStable != 1 &&
        AfxMessageBox("Temperature is not stable yet. Would you like to mark registration ?", MB_YESNO) != IDYES)
        return;
    // Set only after the checks and the question, so a refusal leaves nothing to undo.
    m_bRunning = 1;
    m_bDone = 0;
    EnableWorkButtons(FALSE);
    m_main.SendMessage(WM_MARK_REGISTRATION, 0, 0);
    // If the thread does not start, the completion message is posted from here, so buttons, main
    // window and m_bRunning are restored by the same handler as after a run.
    if (!m_worker.Start(&MarkRegistrationBar::RegistrationThreadProc, this))
        PostMessage(WM_MARK_REGISTRATION_DONE, kMarkRegistrationStoreFailed, 0);
}

DWORD MarkRegistrationBar::RegistrationThreadProc(LPVOID param)
{
    auto& bar = *static_cast<MarkRegistrationBar*>(param);
    const int result = bar.RunRegistration();
    // Every way out reports, so the buttons and the main window's device refresh come back.
    bar.PostMessage(WM_MARK_REGISTRATION_DONE, static_cast<WPARAM>(result), 0);
    return 0;
}

// Runs on the worker thread and stops at the first failure, whose code is the result. It counts
// from well 1 without moving there, so the dish must already be at that well.
int MarkRegistrationBar::RunRegistration()
{
    const AppSettings settings = *g_settings.Snapshot();
    SetProgressRange(MarkRegistrationProgressRange(settings.AF_RANGE_WIDE, settings.AF_PITCH_WIDE));
    ShowProgress(TRUE);
    MicroscopeControl& microscope = m_main.m_microscope;
    int result = kMarkRegistrationOk;
    for (int well = 1; well <= kWells && result == kMarkRegistrationOk; ++well) {
        SetStatus(5, well, -1);
        if (FAILED(microscope.MemoryMarkerPosition())) {
            result = kMarkRegistrationStoreFailed;
            break;
        }
        if (FAILED(m_main.AdjustDishFocusWide(TRUE))) {
            result = kMarkRegistrationFocusFailed;
            break;
        }
        // Wells run 1 to 2, 2 to 3, 3 to 4, and 4 % 4 + 1 = 1 takes the dish back to the first
        // well at the end.
        const int next = well % kWells + 1;
        SetStatus(7, next);
        if (FAILED(microscope.SendDish(next, 0, 0, 0)))
            result = kMarkRegistrationDishFailed;
    }
    if (result == kMarkRegistrationOk)
        SetStatus(5, -1, -1);
    else
        g_appLog.Write("MarkRegistrationBar", "Mark registration failed: " + std::to_string(result) + ".", 1);
    ShowProgress(FALSE);
    return result;
}

LRESULT MarkRegistrationBar::OnRegistrationDone(WPARAM wParam, LPARAM)
{
    const int result = static_cast<int>(wParam);
    // Pairs with the 0 sent in OnMarkRegistration; it is sent on success and on failure alike.
    m_main.SendMessage(WM_MARK_REGISTRATION, 1, 0);
    EnableWorkButtons(TRUE);
    m_bDone = result == kMarkRegistrationOk;
    if (result != kMarkRegistrationOk) {
        SetStatus(8);
        AfxMessageBox("Error occurred.", MB_OK);
    } else {
        // Success leaves by the same path as the Cancel button. After a failure the bar stays, so
        // registration can be started again.
        OnCancelMark();
    }
    // Cleared last, so that a click during the message box or the return to live cannot start a
    // second run.
    m_bRunning = 0;
    return 0;
}

// wParam 1 means the devices are free again, and only then can the seek be left. A nonzero lParam
// shows the error text whatever wParam says.
LRESULT MarkRegistrationBar::OnBusyState(WPARAM wParam, LPARAM lParam)
{
    m_btnExit.EnableWindow(wParam == 1);
    if (lParam != 0)
        SetStatus(8);
    else if (wParam == 1)
        SetStatus(-1);
    else
        SetStatus(1);
    return 0;
}

HBRUSH MarkRegistrationBar::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    if (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_DLG || kind == CTLCOLOR_BTN) {
        dc->SetBkColor(kWhite);
        // The system only borrows this brush, so it has to live as long as the bar and cannot be a
        // local.
        return static_cast<HBRUSH>(m_whiteBrush.GetSafeHandle());
    }
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}

BOOL MarkRegistrationBar::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, &m_whiteBrush);
    return TRUE;
}

// ---- The main window's side ------------------------------------------------------------------------

void TevokDlg::CreateMarkBar()
{
    auto bar = std::make_unique<MarkRegistrationBar>(*this);
    bar->m_pMainDlg = this;
    bar->m_pDocument = &m_docRun;
    // On failure the bar is destroyed, and slot and m_pMarkBar stay as they were;
    // IsMarkRegistrationDone then reports TRUE.
    if (!bar->Create(MarkRegistrationBar::IDD, this))
        return;
    Place(*bar, PlaceOf(PanelSlot::MarkBar));
    bar->ShowWindow(SW_HIDE);
    m_slots[static_cast<int>(PanelSlot::MarkBar)] = bar.get();
    m_pMarkBar = std::move(bar);
}

// Also TRUE where no registration is needed: without a bar, with another dish type or with AF_MODE
// off. Only otherwise does the bar's own result decide.
BOOL TevokDlg::IsMarkRegistrationDone()
{
    if (!m_pMarkBar || !m_microscope.IsDishTypeFourReam() || !g_settings->AF_MODE)
        return TRUE;
    return m_pMarkBar->IsDone();
}
