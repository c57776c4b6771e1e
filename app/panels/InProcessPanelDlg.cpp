/*
 * Shows the progress of a time lapse: its times, rounds, countdown, status lines and three panes
 * behind tabs. Refresh methods such as UpdateTimes and SetStatusMessage may be called from another
 * thread; they first pass themselves to the owner thread through OnOwnerThread and touch the
 * controls there. What they show comes from m_pDocument, with list data copied to locals in short
 * scopes before the controls are updated. OnInitDialog attaches the controls and creates the panes
 * that the refreshes rely on, and the run buttons pass their commands on to m_pMainDlg.
 */
#include "InProcessPanelDlg.h"

#include "CellNamePaneDlg.h"
#include "ExperimentDoc.h"
#include "InProcessPointListDlg.h"
#include "InProcessTimeListDlg.h"
#include "MainWindowServices.h"
#include "PathUtil.h"
#include "ProcessPaneRules.h"
#include "Settings.h"
#include "res/InProcessResourceIds.h"
#include "res/SetPanelResourceIds.h"

#include "com/ComApi.h"
#include "win/Clock.h"

#include <algorithm>

namespace {

constexpr COLORREF kPanelGround = RGB(233, 239, 240);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kBackgroundX = 6;
constexpr int kBackgroundY = 252;
// The countdown to the next round.
constexpr UINT_PTR kCountdownTimer = 1;

// One row for the loop in OnInitDialog, which attaches the control, colours it and moves it;
// positions are client pixels of the panel.
struct LabelPlace {
    int id;
    int x, y, width, height;
    COLORREF background;
};

// The labels as the panel places them; texts that change are set by the operations.
constexpr LabelPlace kLabels[] = {
    {IDC_PROC_FILE_LABEL, 7, 6, 70, 30, kPanelGround},
    {IDC_PROC_FILE, 77, 6, 266, 30, kPanelGround},
    {IDC_PROC_START, 63, 264, 154, 18, kWhite},
    {IDC_PROC_FINISH, 217, 264, 154, 18, kWhite},
    {IDC_PROC_LINE_LABEL, 14, 297, 56, 18, kWhite},
    {IDC_PROC_ROUNDS_LABEL, 14, 327, 140, 18, kWhite},
    {IDC_PROC_ROUNDS, 154, 327, 217, 18, kWhite},
    {IDC_PROC_PASSAGE_LABEL, 14, 357, 140, 18, kWhite},
    {IDC_PROC_PASSAGE, 154, 357, 217, 18, kWhite},
    {IDC_PROC_STATUS, 14, 396, 320, 18, RGB(255, 255, 191)},
    {IDC_PROC_STATUS2, 14, 405, 320, 18, RGB(255, 194, 14)},
    {IDC_PROC_TEMPERATURE_LABEL, 14, 438, 98, 18, kWhite},
    {IDC_PROC_AF_OFF, 150, 438, 88, 18, kWhite},
    {IDC_PROC_SATURATION_LABEL, 238, 438, 91, 18, kWhite},
};

bool StreamModeOf(const CExperimentDoc& doc)
{
    auto lists = doc.Lists();
    return CExperimentDoc::IsStreamPlan(*lists);
}

} // namespace

BEGIN_MESSAGE_MAP(InProcessPanelDlg, CBaseDialog)
ON_BN_CLICKED(IDC_PROC_TAB_POINTS, OnTabPoints)
ON_BN_CLICKED(IDC_PROC_TAB_TIME, OnTabTime)
ON_BN_CLICKED(IDC_PROC_TAB_CELL_NAME, OnTabCellName)
ON_BN_CLICKED(IDC_PROC_TAB_DRUG, OnTabDrug)
ON_BN_CLICKED(IDC_PROC_PAUSE, OnPause)
ON_BN_CLICKED(IDC_PROC_STOP, OnStop)
ON_BN_CLICKED(IDC_PROC_TEMPERATURE_LOG, OnTemperatureLog)
ON_STN_CLICKED(IDC_PROC_SATURATION_ICON, OnSaturationIcon)
ON_BN_CLICKED(IDC_PROC_PRINT, OnPrint)
ON_BN_CLICKED(IDC_PROC_SAVE, OnSaveCommand)
ON_MESSAGE(WM_POINTS_CHANGED, OnPointsChanged)
ON_MESSAGE(WM_SELECT_POINT, OnSelectPoint)
ON_MESSAGE(WM_TEVOK_EXPERIMENT_UPDATED, OnExperimentUpdated)
ON_MESSAGE(WM_PANEL_UPDATE, OnPanelUpdate)
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

InProcessPanelDlg::InProcessPanelDlg(CWnd* parent)
    : CBaseDialog(IDD_IN_PROCESS_PANEL, parent), m_owner(std::make_unique<com::OwnerThreadCall>()),
      m_pointPane(std::make_unique<InProcessPointListDlg>()), m_schedulePane(std::make_unique<InProcessTimeListDlg>()),
      m_namesPane(std::make_unique<CellNamePaneDlg>())
{
    // Both are members because painting needs them for as long as the window lives: OnEraseBkgnd
    // draws the bitmap and OnCtlColor hands out the brush handle.
    m_background.LoadBitmap(IDB_PROC_BACKGROUND);
    m_brush.CreateSolidBrush(kPanelGround);
}

// Defaulted here, where the pane types are complete, as the unique_ptr members need in order to
// delete them.
InProcessPanelDlg::~InProcessPanelDlg() = default;

// Returns false on the owner thread, telling the caller to carry on with its own body. On another
// thread it passes the work over and returns true, and the caller must then return at once. The
// work is a call to the same method, which finds itself on the owner thread the second time, so
// the recursion goes one level deep.
bool InProcessPanelDlg::OnOwnerThread(const std::function<void()>& work)
{
    if (m_owner->IsOwnerThread())
        return false;
    // The lambda holds work by reference, and some callers capture their arguments the same way,
    // so this relies on Call finishing the work before it returns.
    m_owner->Call([&] {
        work();
        return S_OK;
    });
    return true;
}

// An id must give the same object every time, since OnInitDialog attaches the control to it and
// later texts and colours go through it.
CColorStatic& InProcessPanelDlg::Label(int id) { return m_labels[id]; }

void InProcessPanelDlg::ShowControl(int id, bool show)
{
    if (CWnd* control = GetDlgItem(id))
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The button is disabled as well as hidden, because a hidden but enabled control can still respond
// to its keyboard mnemonic.
void InProcessPanelDlg::ShowRunButton(CWnd& button, bool show)
{
    button.EnableWindow(show ? TRUE : FALSE);
    button.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL InProcessPanelDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, 385, 642, SWP_NOMOVE | SWP_NOZORDER);
    for (const LabelPlace& place : kLabels) {
        CColorStatic& label = Label(place.id);
        // Attaching comes first: until then the label object has no window that could be moved.
        label.SubclassDlgItem(place.id, this);
        label.SetBkColor(place.background);
        label.SetWindowPos(nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER);
    }
    Label(IDC_PROC_AF_OFF).SetTextColor(kRed);

    SetUpTabButtons(*this,
                    {
                        {&m_tabs[0], IDC_PROC_TAB_POINTS, 614, 613, "Points", {7, 48}},
                        {&m_tabs[1], IDC_PROC_TAB_TIME, 616, 615, "Time", {68, 48}},
                        {&m_tabs[2], IDC_PROC_TAB_CELL_NAME, 618, 617, "Cell name etc...", {123, 48}},
                        {&m_tabs[3], IDC_PROC_TAB_DRUG, IDB_TAB_DRUG, IDB_TAB_DRUG_CHECKED, "Drug", {256, 48}},
                    });
    m_tabs[3].ShowWindow(SW_HIDE);

    m_pause.SubclassDlgItem(IDC_PROC_PAUSE, this);
    m_pause.LoadBitmaps(IDB_PAUSE, IDB_PAUSE_CHECKED, IDB_PAUSE);
    m_pause.SetToolTipText("Pause");
    m_pause.SetWindowPos(nullptr, 7, 480, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetUpHoverButtons(*this,
                      {
                          {&m_temperatureLog,
                           IDC_PROC_TEMPERATURE_LOG,
                           IDB_TEMPERATURE_LOG,
                           IDB_TEMPERATURE_LOG_PRESSED,
                           "Temperature log",
                           {119, 432}},
                          {&m_stop, IDC_PROC_STOP, IDB_STOP, IDB_STOP_PRESSED, "Stop", {242, 480}},
                          {&m_print, IDC_PROC_PRINT, IDB_PRINT, IDB_PRINT_PRESSED, "Print", {7, 552}},
                          {&m_save, IDC_PROC_SAVE, IDB_SAVE_IMAGES, IDB_SAVE_IMAGES_PRESSED, "Save", {7, 600}},
                      });

    m_saturationBitmap.LoadBitmap(IDB_SATURATION_ICON);
    m_frameBitmap.LoadBitmap(IDB_PANE_FRAME);
    m_lineMarkBitmap.LoadBitmap(IDB_TIME_LINE_MARK);
    SetUpPictures(*this,
                  {
                      {IDC_PROC_PAGE_FRAME, &m_frameBitmap, {7, 71}},
                      {IDC_PROC_LINE_START, &m_lineMarkBitmap, {65, 287}},
                      {IDC_PROC_LINE_END, &m_lineMarkBitmap, {357, 287}},
                      {IDC_PROC_SATURATION_ICON, &m_saturationBitmap, {336, 429}},
                  });
    m_progress.SubclassDlgItem(IDC_PROC_PROGRESS, this);
    m_progress.SetWindowPos(nullptr, 70, 297, 294, 18, SWP_NOZORDER);
    ShowControl(IDC_PROC_STATUS2, false);

    // The panes lie 3 pixels inside the frame picture, at (10, 74).
    const CPoint paneAt = CPoint(7, 71) + CPoint(3, 3);
    CreatePanes(*this,
                {{m_pointPane.get(), IDD_IN_PROCESS_POINT_LIST},
                 {m_schedulePane.get(), IDD_IN_PROCESS_TIME_LIST},
                 {m_namesPane.get(), IDD_CELL_NAME_PANE}},
                paneAt, CSize(366, 164));
    // Comes last because it shows and hides the pane windows created just above.
    SelectTab(m_tab);
    return TRUE;
}

BOOL InProcessPanelDlg::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape are swallowed here, since standard dialog handling would turn them into the
    // OK and Cancel commands.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

void InProcessPanelDlg::OnShowPanel()
{
    if (OnOwnerThread([this] { OnShowPanel(); }))
        return;
    Label(IDC_PROC_FILE).SetWindowText(RemoveExtension(m_pDocument->info.filePath, true).c_str());
    // SetStatusMessage reads this flag to choose between one and two status lines, so it has to be
    // set before messages for a newly shown document arrive.
    m_stream = StreamModeOf(*m_pDocument) ? TRUE : FALSE;
    Label(IDC_PROC_ROUNDS_LABEL).SetWindowText(m_stream ? "Number of stream blocks" : "Number of rounds");
    ShowControl(IDC_PROC_AF_OFF, m_pDocument->dishType == 1 && g_settings->AF_MODE == 0);
    ShowSaturationMark();
    UpdateTimes();
    SyncPauseButton();
    // The schedule pane is not refreshed here because UpdateTimes has already done so through
    // UpdateRounds.
    m_pointPane->OnShowPanel();
    m_namesPane->OnShowPanel();
}

void InProcessPanelDlg::UpdateTimes()
{
    if (OnOwnerThread([this] { UpdateTimes(); }))
        return;
    int total = 0;
    std::int64_t start = 0;
    std::int64_t finish = 0;
    {
        // The scope ends before UpdateRounds is called, as that method asks for the lists again.
        auto lists = m_pDocument->Lists();
        total = SumScheduledRounds(lists->timeLapseSettings);
        start = m_pDocument->timeTimelapseStart;
        finish = m_pDocument->timeTimelapseFinish;
    }
    Label(IDC_PROC_START).SetWindowText(FormatDateTime(start, false).c_str());
    Label(IDC_PROC_FINISH).SetWindowText(FormatDateTime(finish, false).c_str());
    // The range must be set before UpdateRounds sets the position, because a progress bar limits
    // its position to the current range: with an old range of 0 to 5, round 8 would stop at 5.
    m_progress.SetRange32(0, total);
    UpdateRounds();
    UpdateElapsedText();
}

// Leaves the bar's range alone, so a changed schedule needs UpdateTimes instead. Save and print
// appear once at least one round is in the document.
void InProcessPanelDlg::UpdateRounds()
{
    if (OnOwnerThread([this] { UpdateRounds(); }))
        return;
    int total = 0;
    bool captured = false;
    {
        auto lists = m_pDocument->Lists();
        total = SumScheduledRounds(lists->timeLapseSettings);
        captured = lists->rounds.GetSize() > 0;
    }
    const int current = m_pDocument->currentRound;
    Label(IDC_PROC_ROUNDS).SetWindowText(FormatRoundProgress(current, total).c_str());
    m_progress.SetPos(current);
    m_schedulePane->OnShowPanel();
    ShowRunButton(m_save, captured);
    ShowRunButton(m_print, captured);
}

void InProcessPanelDlg::UpdateElapsedText()
{
    if (OnOwnerThread([this] { UpdateElapsedText(); }))
        return;
    const std::int64_t elapsed = win::UnixTimeNow() - m_pDocument->timeTimelapseStart;
    const std::int64_t total = m_pDocument->GetTotalDuration();
    Label(IDC_PROC_PASSAGE).SetWindowText(FormatElapsedProgress(elapsed, total).c_str());
}

void InProcessPanelDlg::SetStatusMessage(int kind, const std::string& text)
{
    if (OnOwnerThread([&] { SetStatusMessage(kind, text); }))
        return;
    CColorStatic& message = Label(IDC_PROC_STATUS);
    // Colour and layout change only with the kind; the text is replaced on each call. In stream
    // mode a capturing message moves up from 396 to 387, so that its 18 pixels end at 405, exactly
    // where the second line begins. Any other kind moves it back and hides the second line.
    if (kind != m_statusKind) {
        message.SetBkColor(StatusMessageColor(kind));
        if (m_stream) {
            message.SetWindowPos(nullptr, 14, kind == kStatusCapturing ? 387 : 396, 320, 18, SWP_NOZORDER);
            ShowControl(IDC_PROC_STATUS2, kind == kStatusCapturing);
        }
        m_statusKind = kind;
    }
    message.SetWindowText(text.c_str());
}

void InProcessPanelDlg::StartCountdown(std::int64_t dueTime)
{
    if (OnOwnerThread([this, dueTime] { StartCountdown(dueTime); }))
        return;
    // The due time is stored first because ShowCountdown reads it. That direct call fills the
    // first second, before the timer has fired. Starting again while a countdown runs replaces the
    // timer, since the window and id are the same.
    m_countdownDue = dueTime;
    ShowCountdown();
    m_countdownTimer = SetTimer(kCountdownTimer, 1000, nullptr);
}

// Does nothing when no countdown is running. The last countdown text stays until another status
// message replaces it.
void InProcessPanelDlg::EndCountdown()
{
    if (OnOwnerThread([this] { EndCountdown(); }))
        return;
    if (m_countdownTimer)
        KillTimer(m_countdownTimer);
    m_countdownTimer = 0;
}

void InProcessPanelDlg::ShowCountdown()
{
    UpdateElapsedText();
    // Worked out from the clock at each tick rather than counted down, so late timer messages add
    // no error. With 1000 due, a clock of 940 shows 60 seconds and a clock of 1005 shows 0.
    const std::int64_t remaining = std::max<std::int64_t>(0, m_countdownDue - win::UnixTimeNow());
    SetStatusMessage(kStatusNormal, FormatElapsedTime(static_cast<int>(remaining), false, true) + " to the next round");
}

void InProcessPanelDlg::OnTimer(UINT_PTR id)
{
    if (id != kCountdownTimer) {
        CBaseDialog::OnTimer(id);
        return;
    }
    // KillTimer does not remove a timer message already in the queue. This check keeps such a late
    // tick from overwriting the status set after EndCountdown.
    if (m_countdownTimer)
        ShowCountdown();
}

void InProcessPanelDlg::SetStatusText(const std::string& text)
{
    if (OnOwnerThread([&] { SetStatusText(text); }))
        return;
    Label(IDC_PROC_STATUS2).SetWindowText(text.c_str());
}

void InProcessPanelDlg::ShowSaturationMark()
{
    if (OnOwnerThread([this] { ShowSaturationMark(); }))
        return;
    const bool saturated = m_pDocument->statusSaturation != 0;
    ShowControl(IDC_PROC_SATURATION_LABEL, saturated);
    ShowControl(IDC_PROC_SATURATION_ICON, saturated);
}

void InProcessPanelDlg::SyncPauseButton()
{
    if (OnOwnerThread([this] { SyncPauseButton(); }))
        return;
    // The check mark follows the document's pause flag and not the click, because OnPause merely
    // passes on a request.
    const int paused = m_pDocument->statusPause ? BST_CHECKED : BST_UNCHECKED;
    if (m_pause.GetCheck() != paused)
        m_pause.SetCheck(paused);
}

void InProcessPanelDlg::EnableRunControls(int enable)
{
    if (OnOwnerThread([&] { EnableRunControls(enable); }))
        return;
    // Both conditions must hold: a request to enable while nothing is running hides the two
    // buttons.
    const bool on = enable != 0 && m_pDocument->statusRunning != 0;
    ShowRunButton(m_pause, on);
    ShowRunButton(m_stop, on);
}

void InProcessPanelDlg::RefreshPanes()
{
    if (OnOwnerThread([this] { RefreshPanes(); }))
        return;
    m_pointPane->OnShowPanel();
    m_schedulePane->OnShowPanel();
    m_namesPane->OnShowPanel();
}

void InProcessPanelDlg::OnSave()
{
    if (OnOwnerThread([this] { OnSave(); }))
        return;
    SaveProcessImages(*this, *m_pMainDlg, *m_pDocument);
}

void SaveProcessImages(CWnd& parent, CMainWindowServices& main, CExperimentDoc& document)
{
    bool clipped = false;
    {
        auto lists = document.Lists();
        // With no rounds captured it leaves before the viewer is touched or a question is asked.
        if (lists->rounds.GetSize() == 0)
            return;
        // One clipped channel in one point is enough, so the search stops at the first hit.
        for (int i = 0; i < lists->points.GetSize() && !clipped; ++i) {
            const CPointInfo& point = lists->points[i];
            clipped = point.clip[0] || point.clip[1] || point.clip[2];
        }
    }
    // The lists are released before this point, so they are not held while the message box or the
    // save dialog is open. The viewer calls come ahead of the question and have therefore taken
    // effect even if the user cancels.
    main.ViewerAbortCalculation();
    main.ViewerTogglePlayback(TRUE);
    if (clipped && ::MessageBox(parent.m_hWnd, "Save images of the clipping area.", nullptr, MB_OKCANCEL) != IDOK)
        return;
    main.RunSaveImageDialog(&document);
}

// Before the windows exist this just stores the tab, and OnInitDialog applies it later with its
// own call.
void InProcessPanelDlg::SelectTab(int tab)
{
    m_tab = tab;
    CWnd* const panes[3] = {m_pointPane.get(), m_schedulePane.get(), m_namesPane.get()};
    // There are four tab buttons but three panes, so tab 3 checks its button and hides all the
    // panes.
    for (int i = 0; i < 4; ++i) {
        if (m_tabs[i].GetSafeHwnd())
            m_tabs[i].SetCheck(i == tab ? BST_CHECKED : BST_UNCHECKED);
        if (i < 3 && panes[i]->GetSafeHwnd())
            panes[i]->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    }
}

void InProcessPanelDlg::OnTabPoints() { SelectTab(0); }
void InProcessPanelDlg::OnTabTime() { SelectTab(1); }
void InProcessPanelDlg::OnTabCellName() { SelectTab(2); }
void InProcessPanelDlg::OnTabDrug() { SelectTab(3); }

void InProcessPanelDlg::OnPause() { m_pMainDlg->RequestPauseTimeLapse(); }
void InProcessPanelDlg::OnStop() { m_pMainDlg->RequestAbortTimeLapse(); }
void InProcessPanelDlg::OnTemperatureLog() { m_pMainDlg->ShowTemperatureLog(-1); }
void InProcessPanelDlg::OnSaturationIcon() { m_pMainDlg->ShowSaturationAlert(5); }
void InProcessPanelDlg::OnPrint() { m_pMainDlg->PrintImages(-1); }
void InProcessPanelDlg::OnSaveCommand() { OnSave(); }

LRESULT InProcessPanelDlg::OnPointsChanged(WPARAM, LPARAM)
{
    m_pointPane->OnShowPanel();
    return 0;
}

LRESULT InProcessPanelDlg::OnSelectPoint(WPARAM, LPARAM lParam)
{
    int index = -1;
    {
        auto lists = m_pDocument->Lists();
        // Translates the message's value into a row of the list; a negative result leaves the
        // current selection as it is.
        index = FindViewedPoint(lists->points, static_cast<int>(lParam));
    }
    if (index >= 0)
        m_pointPane->SelectRow(index);
    return 0;
}

LRESULT InProcessPanelDlg::OnExperimentUpdated(WPARAM, LPARAM)
{
    ShowSaturationMark();
    return 0;
}

LRESULT InProcessPanelDlg::OnPanelUpdate(WPARAM, LPARAM)
{
    UpdateTimes();
    return 0;
}

HBRUSH InProcessPanelDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind)
{
    // Only the dialog's own ground gets the panel brush; requests from child controls go on to the
    // base class.
    if (kind == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_brush.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, kind);
}

BOOL InProcessPanelDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    // The fill comes first, so the panel still has its plain ground if the bitmap could not be
    // loaded.
    dc->FillSolidRect(&client, kPanelGround);
    BITMAP bm{};
    if (m_background.GetSafeHandle() && m_background.GetBitmap(&bm)) {
        CDC memory;
        memory.CreateCompatibleDC(dc);
        CBitmap* old = memory.SelectObject(&m_background);
        dc->BitBlt(kBackgroundX, kBackgroundY, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
        // A bitmap can be selected into one device context at a time, so it is released here for
        // the next paint and before the memory context is deleted.
        memory.SelectObject(old);
    }
    // Tells Windows that the background is done, so it is not erased again.
    return TRUE;
}

void InProcessPanelDlg::OnDestroy()
{
    // The timer is stopped while the window handle is still valid, and the zero makes OnTimer
    // ignore a tick still in the queue. Destroying the panes ends just their windows; the objects
    // live until the unique_ptr members go.
    if (m_countdownTimer)
        KillTimer(m_countdownTimer);
    m_countdownTimer = 0;
    m_pointPane->DestroyWindow();
    m_schedulePane->DestroyWindow();
    m_namesPane->DestroyWindow();
    CBaseDialog::OnDestroy();
}
