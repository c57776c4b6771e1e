/*
 * Hosts four panes behind tabs and carries out load, save, clear, register and start for the plan
 * held in the document. OnInitDialog has to run first, since it creates the pane windows. Whether
 * Register is enabled is worked out in UpdateRegisterState from settings, hardware state,
 * selection and plan. Registering goes from OnRegister to RegisterAtStage, which builds a point
 * from the current stage position, moves the hardware on a worker thread through MoveToNewPoint
 * and then changes the point list. Loading and clearing end in AfterPlanReplaced, which refreshes
 * the panels.
 */
#include "TimeLapseSettingDlg.h"

#include "CameraControl.h"
#include "CellNamePaneDlg.h"
#include "GuideDlg.h"
#include "LiveDlg.h"
#include "LogFile.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "PathUtil.h"
#include "PlanEdits.h"
#include "PointListRules.h"
#include "RegisterRules.h"
#include "SettingPointListDlg.h"
#include "SettingTimeListDlg.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "WaitUtil.h"
#include "ZStackPaneDlg.h"

#include "model/ExperimentDoc.h"
#include "model/XmlFileReader.h"
#include "res/ListResourceIds.h"
#include "res/SetPanelResourceIds.h"
#include "ui/DialogService.h"

#include <filesystem>

namespace {

// File dialog flags as the platform numbers them.
constexpr DWORD kHideReadOnly = 0x00000004;
constexpr DWORD kOverwritePrompt = 0x00000002;
constexpr char kPlanFilter[] = "Experiment files (*.cex)|*.cex||";

// RegisterAtStage passes the address of a local of this type, so that call must not return while
// the thread still reads it.
struct AddThreadArgs {
    TimeLapseSettingDlg* panel;
    int x;
    int y;
    int z;
};

DWORD AddThread(LPVOID param)
{
    const auto* args = static_cast<const AddThreadArgs*>(param);
    DebugTrace("### AddThread::start\n");
    args->panel->MoveToNewPoint(args->x, args->y, args->z);
    DebugTrace("### AddThread::end\n");
    return 0;
}

} // namespace

BEGIN_MESSAGE_MAP(TimeLapseSettingDlg, CBaseDialog)
ON_BN_CLICKED(IDC_REGISTER, OnRegister)
ON_BN_CLICKED(IDC_LOAD, OnLoad)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_MESSAGE(WM_TEVOK_CLEAR_SETTING, OnClearList)
ON_BN_CLICKED(IDC_EXECUTE, OnExecute)
ON_STN_CLICKED(IDC_WARNING_ICON, OnWarningIcon)
ON_BN_CLICKED(IDC_TAB_POINTS, OnTabPoints)
ON_BN_CLICKED(IDC_TAB_TIME, OnTabTime)
ON_BN_CLICKED(IDC_TAB_CELL_NAME, OnTabCellName)
ON_BN_CLICKED(IDC_TAB_ZSTACK, OnTabZStack)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TimeLapseSettingDlg::TimeLapseSettingDlg(CWnd* parent)
    : CBaseDialog(IDD_TIMELAPSE_SETTING, parent), m_points(std::make_unique<SettingPointListDlg>()),
      m_time(std::make_unique<SettingTimeListDlg>()), m_cellName(std::make_unique<CellNamePaneDlg>()),
      m_zstack(std::make_unique<ZStackPaneDlg>()), m_background(RGB(233, 239, 240))
{ }

// Defined where the pane headers are included, since deleting through unique_ptr needs the
// complete pane types.
TimeLapseSettingDlg::~TimeLapseSettingDlg() = default;

BOOL TimeLapseSettingDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetUpHoverButtons(*this,
                      {
                          {&m_execute, IDC_EXECUTE, 442, 443, "Start time-lapse", {16, 6}},
                          {&m_load, IDC_LOAD, 445, 446, "Load", {7, 248}},
                          {&m_save, IDC_SAVE, 450, 451, "Save", {297, 248}},
                          {&m_register, IDC_REGISTER, 727, 728, "Register", {144, 256}, 727, 729},
                      });
    SetUpTabButtons(*this,
                    {
                        {&m_tabs[0], IDC_TAB_POINTS, 614, 613, "Points", {7, 54}},
                        {&m_tabs[1], IDC_TAB_TIME, 616, 615, "Time", {68, 54}},
                        {&m_tabs[2], IDC_TAB_CELL_NAME, 618, 617, "Cell name etc...", {123, 54}},
                        {&m_tabs[3], IDC_TAB_ZSTACK, 677, 676, "Z Stack", {256, 54}},
                    });
    m_warningBitmap.LoadBitmap(IDB_WARNING_ICON);
    m_frameBitmap.LoadBitmap(IDB_PANE_FRAME);
    SetUpPictures(*this,
                  {
                      {IDC_WARNING_ICON, &m_warningBitmap, {350, 48}},
                      {IDC_PANE_FRAME, &m_frameBitmap, {7, 77}},
                  });
    CWnd* frame = GetDlgItem(IDC_PANE_FRAME);
    GetDlgItem(IDC_TAB_ZSTACK)->ShowWindow(g_settings->USE ? SW_SHOW : SW_HIDE);

    // The panes are placed from where the frame picture really is, so the pictures must be set up
    // first. GetWindowRect answers in screen coordinates, which ScreenToClient turns into the
    // dialog's; a frame at (7, 77) puts the panes at (10, 80).
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    ScreenToClient(&frameRect);
    const CPoint paneAt = frameRect.TopLeft() + CPoint(3, 3);
    CreatePanes(*this,
                {{m_points.get(), IDD_SETTING_POINT_LIST},
                 {m_time.get(), IDD_SETTING_TIME_LIST},
                 {m_cellName.get(), IDD_CELL_NAME_PANE},
                 {m_zstack.get(), IDD_ZSTACK_PANE}},
                paneAt, CSize(366, 164));
    // Comes after CreatePanes, because SelectTab skips panes that have no window yet.
    SelectTab(m_tab);
    return TRUE;
}

void TimeLapseSettingDlg::OnShowPanel()
{
    // The document keeps no flag of its own for a run that began: a running run or captured
    // rounds tell it.
    bool started = false;
    if (m_pDocument) {
        auto lists = m_pDocument->Lists();
        started = m_pDocument->statusRunning != 0 || lists->rounds.GetSize() > 0;
    }
    m_execute.LoadBitmaps(started ? 733 : 442, started ? 734 : 443, started ? 733 : 442, started ? 733 : 442);
    m_execute.SetToolTipText(started ? "Restart time-lapse" : "Start time-lapse");
    // OnLoad tests this enabled state itself, so a command posted while the button is off is
    // refused too.
    m_load.EnableWindow(!started);
    m_editing = TRUE;
    m_points->OnShowPanel();
    m_time->OnShowPanel();
    m_cellName->OnShowPanel();
    // Clearing the selection also recomputes the Register state and refreshes the Z-stack pane,
    // which is why that pane is missing from the calls above.
    SelectPoint(-1);
    CheckDiskAndInterval();
}

void TimeLapseSettingDlg::RefreshPanes()
{
    m_points->OnShowPanel();
    m_time->OnShowPanel();
    m_cellName->OnShowPanel();
    m_zstack->OnShowPanel();
}

void TimeLapseSettingDlg::SelectPoint(int row)
{
    // The row is set before UpdateRegisterState, which asks the main dialog for the selected row.
    // A row of -1 stands for no selection.
    m_points->SelectRow(row);
    UpdateRegisterState();
    m_zstack->OnShowPanel();
}

CPoint TimeLapseSettingDlg::GetTopLeft() const
{
    CRect rect;
    m_points->GetWindowRect(&rect);
    return rect.TopLeft();
}

CWnd* TimeLapseSettingDlg::Pane(int tab) const
{
    switch (tab) {
    case 0: return m_points.get();
    case 1: return m_time.get();
    case 2: return m_cellName.get();
    case 3: return m_zstack.get();
    default: return nullptr;
    }
}

// A number outside 0 to 3 would leave all four tabs unchecked and the created panes hidden.
void TimeLapseSettingDlg::SelectTab(int tab)
{
    m_tab = tab;
    for (int i = 0; i < 4; ++i) {
        m_tabs[i].SetCheck(i == tab ? BST_CHECKED : BST_UNCHECKED);
        if (CWnd* pane = Pane(i); pane && pane->GetSafeHwnd())
            pane->ShowWindow(i == tab ? SW_SHOW : SW_HIDE);
    }
}

// Clicking the tab that is already open only sets its check again, so it stays pressed and the
// panes are not switched anew.
void TimeLapseSettingDlg::OnTabPoints() { m_tab == 0 ? m_tabs[0].SetCheck(BST_CHECKED) : SelectTab(0); }
void TimeLapseSettingDlg::OnTabTime() { m_tab == 1 ? m_tabs[1].SetCheck(BST_CHECKED) : SelectTab(1); }
void TimeLapseSettingDlg::OnTabCellName() { m_tab == 2 ? m_tabs[2].SetCheck(BST_CHECKED) : SelectTab(2); }
void TimeLapseSettingDlg::OnTabZStack() { m_tab == 3 ? m_tabs[3].SetCheck(BST_CHECKED) : SelectTab(3); }

void TimeLapseSettingDlg::EnableEditing(BOOL editing)
{
    m_editing = editing;
    m_execute.EnableWindow(editing);
    m_load.EnableWindow(editing);
    UpdateRegisterState();
}

// Gathers the inputs and lets ComputeRegisterState decide; a missing camera, microscope or
// document leaves its fields at the RegisterInputs defaults. Call it after a change to the
// selection, the plan, the settings or the editing flag, as the button does not follow them by
// itself.
void TimeLapseSettingDlg::UpdateRegisterState()
{
    // One snapshot is used throughout, so the values below come from the same reading of the
    // settings.
    const auto settings = g_settings.Snapshot();
    RegisterInputs in;
    in.editingAllowed = m_editing != FALSE;
    CameraControl* camera = m_pMainDlg ? m_pMainDlg->GetCamera() : nullptr;
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    if (camera)
        in.exposureMode = camera->m_state.exposureMode;
    in.pointSelected = false;
    if (m_pMainDlg) {
        const int row = m_pMainDlg->GetSelectedRow();
        in.pointSelected = row >= 0;
    }
    in.zstackAdd = settings->ADD != 0;
    if (microscope) {
        in.z = microscope->m_state.z;
        in.zLower = microscope->m_state.zMin;
        in.zUpper = microscope->m_state.zMax;
    }
    in.step = settings->STEP;
    in.down = settings->DOWN_STEPS;
    in.up = settings->UP_STEPS;
    in.unitExposure = settings->UNIT_EXPOSURE;
    if (m_pDocument) {
        {
            auto lists = m_pDocument->Lists();
            in.points = lists->points.GetSize();
            // The selected row can lie past the end of the list: with 3 points, rows 0 to 2 count
            // as selected and row 3 does not. Testing pointSelected first also guards m_pMainDlg,
            // as the flag is true only when the main dialog exists.
            in.pointSelected = in.pointSelected && m_pMainDlg->GetSelectedRow() < in.points;
            in.stream = CExperimentDoc::IsStreamPlan(*lists);
        }
        const CExperimentInfo& info = m_pDocument->info;
        in.channels = info.CountChannels();
        in.objectives = info.CountObjectives();
        // The preset of the first used objective and channel decides the stream's exposure.
        const int objective = info.useNosepieceL ? 0 : info.useNosepieceM ? 1 : 2;
        const int channel = info.usePh ? 0 : info.useFL1 ? 1 : 2;
        const CObCondition& preset = m_pDocument->presets[objective][channel][0];
        in.detailedMs = preset.detailedTime;
        in.exposureIndex = preset.expTime;
    }
    in.registWideField = settings->REGIST_WIDE_FIELD != 0;
    in.wideFieldShown = m_pMainDlg && m_pMainDlg->IsWideFieldShown();
    if (in.registWideField && in.wideFieldShown)
        in.wideFieldRegistrable = m_pMainDlg->UpdateWideFieldRegisterState(FALSE) != FALSE;

    m_registerState = ComputeRegisterState(in);
    // State 0 is the one value that enables the button.
    m_register.EnableWindow(m_registerState == 0);
    if (m_zstack->GetSafeHwnd())
        m_zstack->SetRegisterState(m_registerState);

    // Stream plans have a "Stream" tab and no Z-stack tab.
    m_tabs[1].LoadBitmaps(in.stream ? 720 : 616, in.stream ? 719 : 615, in.stream ? 720 : 616);
    m_tabs[1].SetToolTipText(in.stream ? "Stream" : "Time");
    m_tabs[2].SetWindowPos(nullptr, in.stream ? 131 : 123, 54, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_tabs[3].ShowWindow(!in.stream && settings->USE ? SW_SHOW : SW_HIDE);
    m_tabs[3].LoadBitmaps(in.zstackAdd ? 679 : 677, 676, in.zstackAdd ? 679 : 677);
}

void TimeLapseSettingDlg::CheckDiskAndInterval()
{
    if (!m_pDocument)
        return;
    m_check = CheckPlan(*m_pDocument, g_settings->TIMELAPSE);
    if (CWnd* icon = GetDlgItem(IDC_WARNING_ICON))
        icon->ShowWindow(m_check.HasWarning() ? SW_SHOW : SW_HIDE);
}

void TimeLapseSettingDlg::DropUnavailableChannels()
{
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    // The leading :: picks the free function; without it the member of the same name would hide
    // it. A missing microscope is passed on as false.
    if (m_pDocument)
        ::DropUnavailableChannels(*m_pDocument, microscope && microscope->m_state.fiberMounted != 0);
}

void TimeLapseSettingDlg::NormaliseWells()
{
    MicroscopeControl* microscope = m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr;
    if (m_pDocument)
        ::NormaliseWells(*m_pDocument, microscope && microscope->IsDishTypeFourReam());
}

void TimeLapseSettingDlg::OnWarningIcon() { MessageBox(FormatCheckMessage().c_str(), nullptr, MB_OK); }

void TimeLapseSettingDlg::OnRegister()
{
    // The memorize trigger posts the command whatever the button shows.
    if (!m_register.IsWindowEnabled() || !m_pMainDlg || !m_pDocument)
        return;
    // With wide-field registration on and the wide field shown, the main window is told to
    // register the cells and the stage-based path is skipped.
    if (g_settings->REGIST_WIDE_FIELD && m_pMainDlg->IsWideFieldShown()) {
        m_pMainDlg->SendMainMessage(WM_WIDEFIELD_COMMAND, kWideFieldRegisterCells, 0);
        return;
    }
    CWaitCursor wait;
    // The button stays off during the registration; UpdateRegisterState then decides anew whether
    // it comes back, which also covers the early returns in RegisterAtStage. Queued input is
    // dropped last, so that clicks made during the wait do not start another registration.
    m_register.EnableWindow(FALSE);
    RegisterAtStage();
    UpdateRegisterState();
    DiscardQueuedInput();
}

// Checks first, then moves, then edits the list: each refusal returns before the stage is sent
// anywhere or a point is stored.
void TimeLapseSettingDlg::RegisterAtStage()
{
    MicroscopeControl* microscope = m_pMainDlg->GetMicroscope();
    CameraControl* camera = m_pMainDlg->GetCamera();
    if (!microscope)
        return;
    const auto settings = g_settings.Snapshot();
    RegisterPosition at;
    at.x = microscope->m_state.x;
    at.y = microscope->m_state.y;
    at.z = microscope->m_state.z;
    const bool fourWells = microscope->IsDishTypeFourReam() != FALSE;
    at.dish = fourWells ? m_pMainDlg->GetCurrentWell() : 0;
    at.objective = microscope->m_state.objective;
    at.channel = microscope->m_state.observationMode;
    at.zstackAdd = settings->ADD != 0;
    at.step = settings->STEP;
    at.down = settings->DOWN_STEPS;
    at.up = settings->UP_STEPS;
    CPointInfo point;
    const int targetZ = BuildRegisteredPoint(*m_pDocument, at, point);

    const int row = m_pMainDlg->GetSelectedRow();
    bool samePlace = false;
    bool otherWell = false;
    bool otherPlanes = false;
    bool change = false;
    {
        // The list is examined inside this block and only flags leave it, so no message box is
        // open while the list access is held.
        auto lists = m_pDocument->Lists();
        // A selected row inside the list means that point is replaced; otherwise a new one is
        // added.
        change = row >= 0 && row < lists->points.GetSize();
        if (!change) {
            for (int i = 0; i < lists->points.GetSize() && !samePlace; ++i) {
                const CPointInfo& p = lists->points[i];
                // Same place means equal X, Y and dish. Z is not compared, so a point at another
                // height in the same spot also brings up the question.
                samePlace = p.pointX == point.pointX && p.pointY == point.pointY && p.pointDish == point.pointDish;
            }
        } else {
            const CPointInfo& old = lists->points[row];
            otherWell = fourWells && old.pointDish != point.pointDish;
            // Plane counts come from the first condition, and a point without conditions counts as
            // 0. Going from 5 planes to 7 sets otherPlanes, which is refused once the run has
            // started but allowed before.
            const int oldPlanes = old.conditions.GetSize() > 0 ? old.conditions[0].zStack.GetSize() : 0;
            const int newPlanes = point.conditions.GetSize() > 0 ? point.conditions[0].zStack.GetSize() : 0;
            otherPlanes = oldPlanes != newPlanes;
        }
    }
    if (samePlace) {
        if (MessageBox("This point has already been registered. Do you register?", nullptr, MB_OKCANCEL) != IDOK)
            return;
        if (CWnd* main = m_pMainDlg->GetMainWnd())
            main->RedrawWindow();
    }
    if (change) {
        // The return for another well waits until after the plane check, so both messages can
        // appear for one attempt.
        if (otherWell)
            MessageBox("Please set it in same well.", nullptr, MB_OK);
        if (IsTimeLapseStarted(*m_pDocument) && otherPlanes) {
            MessageBox("The number of Z-Stack must not change.", nullptr, MB_OK);
            return;
        }
        if (otherWell)
            return;
    }

    CStatusMessageDlg* status = m_pMainDlg->GetStatusWindow();
    if (status)
        status->ShowMessage(6, change ? row : -1, -1);
    // Polling and the busy flag are changed before the thread and put back after it. There is no
    // return in between; an early exit added here would have to restore both.
    if (camera)
        camera->EnabledPolling(FALSE);
    m_pMainDlg->SetDeviceBusy(TRUE);
    AddThreadArgs args{this, point.pointX, point.pointY, targetZ};
    m_pMainDlg->RunThreadAndWait(m_pMainDlg->GetMainWnd(), &AddThread, &args);
    if (camera)
        camera->EnabledPolling(TRUE);
    m_pMainDlg->SetDeviceBusy(FALSE);

    // The list changes after the move, so the panes do not show the point while the stage is still
    // on its way.
    if (change)
        m_points->ReplacePoint(row, point);
    else
        m_points->InsertPoint(point);
    m_pMainDlg->ClearPresetFixedZ();
    if (status)
        status->HideMessage();
}

// Runs on the worker thread and needs a microscope, which RegisterAtStage has checked before
// starting it. XY is commanded before Z, and the camera and the Ergo controller are released in
// the reverse of the order in which they were held.
void TimeLapseSettingDlg::MoveToNewPoint(int x, int y, int z)
{
    MicroscopeControl* microscope = m_pMainDlg->GetMicroscope();
    CameraControl* camera = m_pMainDlg->GetCamera();
    microscope->DisableErgoController();
    if (camera)
        camera->SendSuspended(TRUE);
    microscope->MoveAbsoluteXY(x, y, FALSE, -1);
    microscope->MoveAbsoluteZ(z, TRUE, -1);
    if (camera)
        camera->SendSuspended(FALSE);
    microscope->EnableErgoController();
}

void TimeLapseSettingDlg::DiscardQueuedInput()
{
    DiscardMouseMessages(m_hWnd);
    if (CWnd* strip = m_pMainDlg->GetCaptureStripWnd())
        DiscardMouseMessages(strip->GetSafeHwnd());
    if (LiveDlg* live = m_pMainDlg->GetLivePanel(); live && live->m_pLiveWnd) {
        DiscardMouseMessages(live->m_pLiveWnd->GetSafeHwnd());
        DiscardPaintMessages(live->m_pLiveWnd->GetSafeHwnd());
    }
}

void TimeLapseSettingDlg::OnLoad()
{
    if (!m_load.IsWindowEnabled() || !m_pDocument)
        return;
    int points = 0;
    int blocks = 0;
    {
        auto lists = m_pDocument->Lists();
        points = lists->points.GetSize();
        blocks = lists->timeLapseSettings.GetSize();
    }
    // IDNO stands when a list is empty, so no question is asked about it. Cancel at either
    // question leaves before anything has changed.
    int clearPoints = IDNO;
    int clearTime = IDNO;
    if (points > 0 && (clearPoints = MessageBox("Delete all points?", nullptr, MB_YESNOCANCEL)) == IDCANCEL)
        return;
    if (blocks > 0 && (clearTime = MessageBox("Delete all time?", nullptr, MB_YESNOCANCEL)) == IDCANCEL)
        return;
    ui::FileDialogRequest request;
    request.open = true;
    request.defaultExtension = "cex";
    request.filter = kPlanFilter;
    request.flags = kHideReadOnly | kOverwritePrompt;
    request.initialFolder = g_settings->TIMELAPSE;
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    const std::string path = request.fileName;

    // The file is read into a copy with the answered clears applied: a file that cannot be read
    // leaves the plan as it was, the points the user meant to replace included.
    auto staged = std::make_unique<CExperimentDoc>();
    staged->CopyFrom(*m_pDocument);
    {
        auto lists = staged->Lists();
        if (clearPoints == IDYES)
            lists->points.RemoveAll();
        if (clearTime == IDYES)
            lists->timeLapseSettings.RemoveAll();
    }
    if (CXmlFileReader::LoadExperiment(path, *staged, 0)) {
        // The live plan is replaced only after a successful read, and the folder is remembered on
        // the same path, so a failed file alters neither.
        m_pDocument->TakeFrom(*staged);
        g_settings.Change([&](AppSettings& s) { s.TIMELAPSE = GetFolderOfPath(path); });
    } else {
        const std::string text = "File read error. [" + path + "]";
        MessageBox(text.c_str(), nullptr, MB_OK);
    }
    if (m_pMainDlg)
        m_pMainDlg->AdaptResolutionsToCamera();
    DropUnavailableChannels();
    NormaliseWells();
    AfterPlanReplaced();
}

// Shared by load and clear. Row numbers from the old list may no longer fit, so the selection is
// cleared both here, through OnShowPanel, and in the main dialog.
void TimeLapseSettingDlg::AfterPlanReplaced()
{
    OnShowPanel();
    if (!m_pMainDlg)
        return;
    if (GuideDlg* guide = m_pMainDlg->GetGuidePanel())
        guide->OnShowPanel();
    m_pMainDlg->SelectPoint(-1, FALSE);
    DiscardMouseMessages(nullptr);
}

void TimeLapseSettingDlg::OnSave()
{
    if (!m_save.IsWindowEnabled() || !m_pDocument)
        return;
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "cex";
    request.filter = kPlanFilter;
    // The overwrite prompt is left out of the flags because the question is asked below.
    request.flags = kHideReadOnly;
    request.initialFolder = g_settings->TIMELAPSE;
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    const std::string path = request.fileName;
    m_pDocument->info.filePath = path;
    std::error_code error;
    // The error_code overload of exists does not throw. If the path cannot be examined it answers
    // false, so no question is asked and the save result decides what the user sees.
    if (std::filesystem::exists(path, error) && MessageBox("The file exists. Overwrite?", nullptr, MB_OKCANCEL) != IDOK)
        return;
    if (m_pDocument->SaveExperiment(path, 0))
        g_settings.Change([&](AppSettings& s) { s.TIMELAPSE = GetFolderOfPath(path); });
    else
        MessageBox("Save failed.", nullptr, MB_OK);
}

LRESULT TimeLapseSettingDlg::OnClearList(WPARAM wParam, LPARAM)
{
    if (!m_pDocument)
        return 0;
    int points = 0;
    int blocks = 0;
    {
        auto lists = m_pDocument->Lists();
        points = lists->points.GetSize();
        blocks = lists->timeLapseSettings.GetSize();
    }
    // A wParam of 0 clears the points and 1 the time blocks. An empty list, a Cancel or another
    // value returns without refreshing the panels.
    if (wParam == 0 && points > 0 && MessageBox("Delete all points?", nullptr, MB_OKCANCEL) == IDOK)
        m_points->ClearPoints();
    else if (wParam == 1 && blocks > 0 && MessageBox("Delete all time?", nullptr, MB_OKCANCEL) == IDOK)
        m_time->ClearSchedule();
    else
        return 0;
    AfterPlanReplaced();
    return 0;
}

void TimeLapseSettingDlg::OnExecute()
{
    if (m_pMainDlg)
        m_pMainDlg->StartTimeLapse();
}

HBRUSH TimeLapseSettingDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // Only the dialog's own background is changed here; controls keep the base class's choice.
    // Windows does not delete the returned brush, so m_background keeps ownership and must outlive
    // the painting.
    if (ctlColor == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(m_background.GetSafeHandle());
    return CBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}
