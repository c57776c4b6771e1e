// The time-lapse run's lifecycle and round engine.
#include "TevokDlg.h"

#include "ConfirmationDlg.h"
#include "DeviceMessages.h"
#include "InProcessPanelDlg.h"
#include "LogFile.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "TimeLapseSchedule.h"
#include "TimeLapseSettingDlg.h"
#include "WaitUtil.h"

#include "model/RoundImage.h"
#include "tevokcam/TevokCam.h"
#include "ui/DialogService.h"
#include "viewer/AcquisitionServices.h"
#include "win/AtomicFile.h"
#include "win/Files.h"
#include "win/Clock.h"
#include "win/Messages.h"

#include <algorithm>
#include <cstdio>

namespace {

// The file dialog's hide-read-only option.
constexpr DWORD kHideReadOnly = 0x00000004;

// A round or wait worker of the run could not be started.
constexpr const char* kWorkerErrorText = "Time-lapse is aborted: a round could not be started.";

// The format must contain exactly one %s. A result over 1023 characters is cut, so a very long
// path is shortened and not written past the buffer.
std::string FormatText(const char* format, const std::string& value)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, value.c_str());
    return text;
}

// Counter 3 and recorded 3 give "nStream=3, nRound=3" for a stream run and "nRound=3" for the
// others, where counter is ignored.
std::string RoundLogText(bool stream, int counter, int recorded)
{
    char text[96];
    if (stream)
        std::snprintf(text, sizeof text, "nStream=%d, nRound=%d", counter, recorded);
    else
        std::snprintf(text, sizeof text, "nRound=%d", recorded);
    return text;
}

// An empty path counts as missing. A folder of that name counts as existing, since only the
// attributes are asked for.
bool FileExists(const std::string& path)
{
    return !path.empty() && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// ---- the workers ----

RunWorkerSet::RunWorkerSet() : m_wake(CreateEvent(nullptr, FALSE, FALSE, nullptr)) { }

// The workers wait on m_wake, so they must have ended before its handle is closed.
RunWorkerSet::~RunWorkerSet()
{
    StopAll();
    if (m_wake)
        CloseHandle(m_wake);
}

// The event resets itself after releasing one waiter, and a Wake that finds nobody waiting is kept
// for the next wait. A return therefore proves nothing by itself: callers have to test their own
// condition again.
void RunWorkerSet::WaitForWake(DWORD ms) { WaitForSingleObject(m_wake, ms); }

void RunWorkerSet::Wake() { SetEvent(m_wake); }

void RunWorkerSet::SetStartHookForTest(StartHook hook)
{
    win::LockGuard lock(m_mutex);
    m_startHook = std::move(hook);
}

// Starts a worker and keeps its handle for StopAll. False means that no thread runs, whether the
// hook refused, the set is stopping or Windows could not create it; the caller must then undo what
// it prepared for the worker.
bool RunWorkerSet::Start(LPTHREAD_START_ROUTINE proc, LPVOID param)
{
    StartHook hook;
    {
        win::LockGuard lock(m_mutex);
        // The hook is copied so that it runs without the mutex and may itself use this object.
        hook = m_startHook;
    }
    if (hook && !hook(proc))
        return false;
    win::LockGuard lock(m_mutex);
    // Handles of workers that ended are let go here, so the list stays short over a long run.
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        // A timeout of 0 only asks whether the thread has ended and does not wait for it.
        if (WaitForSingleObject(*it, 0) == WAIT_OBJECT_0) {
            CloseHandle(*it);
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    // Tested under the mutex. StopAll sets the flag before it takes the same mutex, so either this
    // test sees it or StopAll finds the new handle in the list; no worker slips through between
    // them.
    if (m_bStopping)
        return false;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, proc, param, 0, &id);
    if (!thread)
        return false;
    m_threads.push_back(thread);
    return true;
}

void RunWorkerSet::StopAll()
{
    // The flag is set before the wake-up, so a worker that wakes finds it and leaves its loop
    // instead of waiting again.
    m_bStopping = 1;
    Wake();
    std::vector<HANDLE> threads;
    {
        // The handles move to a local list, so the mutex is free while the threads are waited for
        // and a late Start can still get its refusal.
        win::LockGuard lock(m_mutex);
        threads.swap(m_threads);
    }
    // The workers' panel calls run on this thread: it serves them while it waits.
    for (HANDLE thread : threads) {
        WaitWithMessageLoop(thread);
        CloseHandle(thread);
    }
}

void TevokDlg::SetRunHookForTest(RunHook hook)
{
    win::LockGuard lock(m_runMutex);
    m_runHook = std::move(hook);
}

// The hook is copied under m_runMutex and called without it. Workers and the interface thread both
// come through here.
void TevokDlg::RunHookCall(const char* event, int value)
{
    RunHook hook;
    {
        win::LockGuard lock(m_runMutex);
        hook = m_runHook;
    }
    if (hook)
        hook(event, value);
}

std::string TevokDlg::GetWriteErrorPath() const
{
    win::LockGuard lock(m_runMutex);
    return m_writeErrorPath;
}

bool TevokDlg::IsStreamRun() const
{
    auto lists = m_docRun.Lists();
    return CExperimentDoc::IsStreamPlan(*lists);
}

// Writes the document under its current path. A failure is logged here but not shown; showing it
// is left to the caller.
BOOL TevokDlg::SaveRunDocument()
{
    if (m_docRun.SaveExperiment(m_docRun.info.filePath, 1))
        return TRUE;
    g_appLog.Write("TevokDlg", FormatText("File write error [%s].", m_docRun.info.filePath), 2);
    return FALSE;
}

// ---- start ----

void TevokDlg::StartTimeLapse()
{
    // With a pause pending, the start button continues the old run and asks none of the questions
    // below.
    if (m_docRun.statusPause) {
        ResumeTimeLapse();
        ChangeMode(kModeInProcess, 0);
        return;
    }
    bool anyExecuted = false;
    bool anyBlock = false;
    {
        auto lists = m_docRun.Lists();
        for (int i = 0; i < lists->points.GetSize(); ++i)
            anyExecuted = anyExecuted || lists->points[i].pointExec;
        anyBlock = lists->timeLapseSettings.GetSize() > 0;
    }
    if (!anyExecuted) {
        AfxMessageBox("Points is not set.", MB_OK);
        return;
    }
    if (!anyBlock) {
        AfxMessageBox("Time is not set.", MB_OK);
        return;
    }
    if (m_microscope.IsChamberCoverOpened()) {
        AfxMessageBox("Chamber cover is opened.", MB_OK);
        return;
    }
    if (m_microscope.IsFilterCoverOpened()) {
        AfxMessageBox("Filter cover is opened.", MB_OK);
        return;
    }
    // A temperature that is not stable is the only one of these checks that the user may override.
    if (m_microscope.m_state.temperatureStable != 1 &&
        AfxMessageBox("Temperature is not stable yet. Would you like to start Time-Lapse now?", MB_YESNO) != IDYES)
        return;
    {
        ConfirmationDlg confirmation(this);
        confirmation.m_pMainDlg = this;
        confirmation.m_pDocument = &m_docRun;
        // The pointer is valid only while the dialog runs, as the dialog lives on this stack; it
        // is cleared before the answer is looked at.
        m_pRunConfirmDlg = &confirmation;
        const INT_PTR answer = confirmation.DoModal();
        m_pRunConfirmDlg = nullptr;
        if (answer != IDOK)
            return;
    }
    ui::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = "cex";
    request.filter = "Experiment files (*.cex)|*.cex||";
    request.flags = kHideReadOnly;
    request.initialFolder = g_settings->TIMELAPSE;
    if (!ui::Dialogs()->FileDialog(m_hWnd, request))
        return;
    DiscardMouseMessages(m_hWnd);
    const std::string path = request.fileName;
    m_docRun.info.filePath = path;

    if (IsOpenInAcquiredView(path)) {
        AfxMessageBox("This file is opened in 'Time-lapse images <Acquired>' window.", MB_OK);
        return;
    }
    bool exists = m_docRun.info.FilesExist();
    if (!exists) {
        // Without files of the experiment itself, image files left under the names this run would
        // use also count as existing. The names are gathered first and looked up after the lists
        // are released, and the first hit ends the search.
        std::vector<std::string> names;
        {
            auto lists = m_docRun.Lists();
            for (int p = 0; p < lists->points.GetSize(); ++p)
                for (const CObCondition& condition : lists->points[p].conditions) {
                    CRoundImage scratch;
                    scratch.filename = m_docRun.GetImageBaseName(p + 1, condition);
                    names.push_back(scratch.GetIcsFileName());
                    names.push_back(scratch.GetIdsFileName());
                }
        }
        for (const std::string& name : names) {
            std::string file;
            if (m_docRun.ResolveStoredName(name, file) && FileExists(file)) {
                exists = true;
                break;
            }
        }
    }
    if (exists && AfxMessageBox("The file exists. Overwrite?", MB_OKCANCEL) == IDCANCEL)
        return;
    const std::string folder = GetFolderOfPath(path);
    g_settings.Change([&](AppSettings& s) { s.TIMELAPSE = folder; });
    if (m_pSettingDlg) {
        m_pSettingDlg->CheckDiskAndInterval();
        if (m_pSettingDlg->HasCheckWarning() &&
            AfxMessageBox(m_pSettingDlg->FormatCheckMessage().c_str(), MB_OKCANCEL) == IDCANCEL)
            return;
    }
    int samples = 0;
    {
        auto lists = m_docRun.Lists();
        // Points not marked for execution leave the document only after the last question, so a
        // cancel above keeps them. The loop runs backwards because RemoveAt shifts the later
        // points down.
        for (int i = lists->points.GetSize() - 1; i >= 0; --i)
            if (!lists->points[i].pointExec)
                lists->points.RemoveAt(i);
        samples = lists->temperatureSamples.GetSize();
    }
    std::string imageFolder = folder + RemoveExtension(path, true);
    EnsureFolder(imageFolder);
    m_docRun.DeleteExperimentFiles();
    // The index is the sample count less 2, but not below -1: 0 or 1 samples give -1, and 5
    // samples give 3.
    m_nTemperatureRunIndex = samples - 2 < -1 ? -1 : samples - 2;
    // The document is written once before any device is prepared, so a path that cannot be written
    // ends the start here.
    if (!m_docRun.SaveExperiment(path, 1)) {
        AfxMessageBox(FormatText("File write error [%s].", path).c_str(), MB_OK);
        return;
    }
    DiscardWideFieldTiles();
    m_docRun.filterSettings.LoadFromSettings();
    WritePointsCsv();
    g_appLog.Write("Start", "Time-lapse is started.", 0);
    {
        // Errors of an earlier run are cleared, since AbortTimeLapse picks its message from this
        // path and the three flags below.
        win::LockGuard lock(m_runMutex);
        m_writeErrorPath.clear();
    }
    m_bCameraError = 0;
    m_bMicroscopeError = 0;
    m_bWorkerError = 0;
    // The devices must be ready before the first round begins at the end of this method.
    PreCapture(1);
    m_nTriggeredStream = 0;
    m_docRun.StartNewTimeLapse();
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(1);
    UpdateModeButtons(1);
    ChangeMode(kModeInProcess, 0);
    // The first round is started by a direct call; later ones come as WM_ROUND_CAPTURE_START from
    // the wait worker.
    OnRoundCaptureStart(0, 0);
}

void TevokDlg::WritePointsCsv()
{
    const std::string path = m_docRun.info.GetPointsCsvPath(true);
    if (path.empty())
        return;
    // The old file goes first, so a failed write leaves no list of another run's points behind.
    DeleteFile(path.c_str());
    // A points CSV that cannot be written is skipped: the run goes on without it.
    win::AtomicFile file;
    if (file.Open(path) && file.Write(FormatPointsCsv(m_docRun)))
        file.Commit();
}

// ---- devices around captures ----

void TevokDlg::PreCapture(BOOL timeLapse)
{
    if (!(timeLapse && IsStreamRun())) {
        m_microscope.PreCapture();
        m_camera.BeginTriggeredCapture();
        return;
    }
    m_microscope.DisableErgoController();
    m_camera.BeginCapture();
    // The camera is suspended while stage, light and settings change; the call with 0 at the end
    // of the method takes that back, with or without a point.
    m_camera.SendSuspended(1);
    bool havePoint = false;
    CPointInfo point;
    CObCondition condition;
    {
        auto lists = m_docRun.Lists();
        if (lists->points.GetSize() > 0 && lists->points[0].conditions.GetSize() > 0) {
            havePoint = true;
            point = lists->points[0];
            condition = point.conditions[0];
        }
    }
    if (havePoint) {
        if (m_microscope.IsDishTypeFourReam())
            m_microscope.SendDish(point.pointDish, 0, 0, 0);
        // The point's condition becomes the preset before InitializeSetting hands the table to the
        // microscope.
        Preset(condition.objective, condition.filter, 0) = condition;
        m_microscope.InitializeSetting(m_docRun.presets, 0);
        // A point with a z stack begins at its first slice; without one the condition's own height
        // is used.
        const int z = condition.zStack.GetSize() > 0 ? condition.zStack[0].zstack : condition.pointZ;
        m_microscope.MoveAbsoluteXYZ(point.pointX, point.pointY, z, m_docRun.GetMoveKind(0, 0, 0));
        m_microscope.ApplyChannelSetting(condition, 1);
        m_camera.ApplySetting(condition, 0);
        // Filter 1 is lit by the dia lamp and the other filters by epi, so the switch goes to the
        // lamp that belongs to the condition.
        if (condition.filter == 1)
            m_microscope.SendDiaIsOn(0);
        else
            m_microscope.SendEpi(0);
    }
    m_camera.SendSuspended(0);
}

void TevokDlg::FinalCapture(BOOL timeLapse)
{
    if (timeLapse && IsStreamRun()) {
        m_microscope.EnableErgoController();
        m_camera.EndCapture();
    } else {
        // On models 12 and 13 a triggered stream in state 2 has to be stopped by hand. A failure
        // is only logged, because the devices still have to be released below.
        if (m_nTriggeredStream == 2 && (m_docRun.ccdModel == 12 || m_docRun.ccdModel == 13) && m_camera.m_pCamera) {
            IImageStream* stream = nullptr;
            HRESULT hr = m_camera.m_pCamera->get_ImageStream(&stream);
            if (SUCCEEDED(hr) && stream) {
                hr = stream->Stop();
                // get_ImageStream returns a reference owned by the caller, so it is released
                // whether or not Stop succeeded.
                stream->Release();
            }
            if (FAILED(hr)) {
                char text[96];
                std::snprintf(text, sizeof text, "Camera communication error[FinalCapture]. hr=0x%08x",
                              static_cast<unsigned>(hr));
                g_appLog.Write("TevokDlg", text, 2);
            }
        }
        m_nTriggeredStream = 0;
        m_microscope.FinalCapture();
        m_camera.EndTriggeredCapture();
    }
    if (m_nMode == 4)
        return;
    // A copy is taken, so the values stay the same while the devices are set back to channel 1 of
    // the wide-field objective.
    const CObCondition ph = Preset(m_nWideFieldObjective, 1, 0);
    m_microscope.ApplyChannelSetting(ph, 1);
    m_camera.ApplySetting(ph, 0);
    m_microscope.SendDiaIsOn(0);
    bool havePoints = false;
    int z = 0;
    {
        auto lists = m_docRun.Lists();
        if (lists->points.GetSize() > 0) {
            havePoints = true;
            // The height returns to that of the last point in the list; without points the stage
            // stays where it is.
            z = lists->points[lists->points.GetSize() - 1].pointZ;
        }
    }
    if (havePoints)
        m_microscope.MoveAbsoluteZ(z, 0, -1);
}

// ---- ends of a run ----

void TevokDlg::FinishTimeLapse()
{
    m_docRun.statusRunning = 0;
    m_docRun.statusPause = 0;
    m_docRun.statusBusy = 0;
    if (m_pInProcessDlg) {
        m_pInProcessDlg->SetStatusMessage(kStatusNormal, "Time-lapse is finished.");
        m_pInProcessDlg->UpdateRounds();
        m_pInProcessDlg->UpdateElapsedText();
        m_pInProcessDlg->SyncPauseButton();
    }
    // Saved after the status flags are cleared, so the file on disk does not describe a running
    // experiment. The result is kept and shown later, once the buttons and the log are up to date.
    const BOOL saved = SaveRunDocument();
    m_bSettingDocClean = 0;
    UpdateModeButtons(1);
    g_appLog.Write("Finish", "Time-lapse is finished.", 0);
    if (!saved)
        AfxMessageBox(FormatText("File write error [%s].", m_docRun.info.filePath).c_str(), MB_OK);
    AfxMessageBox(FormatText("Time-lapse is finished.\n\nFile path = %s", m_docRun.info.filePath).c_str(), MB_OK);
    UpdateTitle();
    HideStatusMessage();
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(0);
}

// Brings the display into the paused state. The run stays marked as running and nothing is saved
// here, so ResumeTimeLapse can continue it.
void TevokDlg::PauseTimeLapse()
{
    if (m_pInProcessDlg) {
        m_pInProcessDlg->SetStatusMessage(kStatusNormal, "Time-lapse is paused.");
        m_pInProcessDlg->UpdateRounds();
        m_pInProcessDlg->UpdateElapsedText();
        m_pInProcessDlg->SyncPauseButton();
    }
    UpdateModeButtons(1);
    HideStatusMessage();
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(1);
}

void TevokDlg::AbortTimeLapse()
{
    const std::string writeError = GetWriteErrorPath();
    std::string text;
    // The order sets the priority: a write error hides a worker error, and that hides the device
    // errors. If a file could not be written and the camera failed too, only the file is named.
    if (!writeError.empty())
        text = FormatText("File write error [%s].", writeError);
    else if (m_bWorkerError)
        text = kWorkerErrorText;
    else if (m_bCameraError && m_bMicroscopeError)
        text = "Camera and Microscope error occurred.";
    else if (m_bCameraError)
        text = "Camera error occurred.";
    else if (m_bMicroscopeError)
        text = "Microscope error occurred.";
    else
        text = "Time-lapse is aborted.";
    m_docRun.statusRunning = 0;
    m_docRun.statusPause = 0;
    m_docRun.statusBusy = 0;
    if (m_pInProcessDlg) {
        m_pInProcessDlg->SetStatusMessage(kStatusAborted, text);
        m_pInProcessDlg->UpdateRounds();
        m_pInProcessDlg->UpdateElapsedText();
        m_pInProcessDlg->SyncPauseButton();
    }
    // What was recorded stays listed; a file that cannot be written is reported with the rest.
    const BOOL saved = SaveRunDocument();
    m_bSettingDocClean = 0;
    UpdateModeButtons(1);
    UpdateTitle();
    HideStatusMessage();
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(0);
    g_appLog.Write("Abort", text, 1);
    // An abort the user asked for shows no box, as none of these causes is set.
    if (m_bCameraError || m_bMicroscopeError || m_bWorkerError || !writeError.empty())
        AfxMessageBox(text.c_str(), MB_OK);
    // If a write error was already named above, a failed save does not bring a second box.
    if (!saved && writeError.empty())
        AfxMessageBox(FormatText("File write error [%s].", m_docRun.info.filePath).c_str(), MB_OK);
}

void TevokDlg::EndRunFinished()
{
    m_docRun.statusRunning = 0;
    m_docRun.statusFinish = 1;
    m_docRun.statusAbort = 0;
    m_docRun.statusPause = 0;
    // The finish time is set before FinishTimeLapse, which saves the document with it.
    m_docRun.timeTimelapseFinish = win::UnixTimeNow();
    FinishTimeLapse();
    FinalCapture(1);
    SetDeviceBusy(0);
}

void TevokDlg::EndRunAborted()
{
    AbortTimeLapse();
    FinalCapture(1);
    SetDeviceBusy(0);
}

// The devices are released during a pause; ResumeTimeLapse prepares them again with PreCapture.
void TevokDlg::EndRunPaused()
{
    PauseTimeLapse();
    FinalCapture(1);
    SetDeviceBusy(0);
}

// Ends the run when no thread could be started. m_bWorkerError must be set first, as
// AbortTimeLapse takes its text from it.
void TevokDlg::EndRunWorkerRefused()
{
    g_appLog.Write("TevokDlg", kWorkerErrorText, 2);
    m_bWorkerError = 1;
    m_docRun.statusAbort = 1;
    EndRunAborted();
}

// ---- requests ----

int TevokDlg::RequestPauseTimeLapse()
{
    auto sync = [this] {
        if (m_pInProcessDlg)
            m_pInProcessDlg->SyncPauseButton();
    };
    if (!m_docRun.statusRunning) {
        sync();
        return 1;
    }
    if (m_docRun.statusPause) {
        const int result = ResumeTimeLapse();
        sync();
        return result;
    }
    if (AfxMessageBox("Pause Time-Lapse?", MB_YESNO) != IDYES) {
        sync();
        return 0;
    }
    // Only a request is made here. The wake-up ends a wait at once, while a round being captured
    // runs to its end; EnableRunControls(0) stays in force until PauseTimeLapse gives the controls
    // back.
    m_docRun.statusPause = 1;
    m_runWorkers.Wake();
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(0);
    ShowStatusMessage(1, 0);
    sync();
    return 1;
}

int TevokDlg::RequestAbortTimeLapse()
{
    if (!m_docRun.statusRunning)
        return 1;
    if (AfxMessageBox("Abort Time-Lapse?", MB_YESNO) != IDYES)
        return 0;
    // A run at rest in its pause has no worker that would notice statusAbort, so it is ended
    // directly. EndRunPaused has already released its devices.
    if (m_docRun.statusPause) {
        AbortTimeLapse();
        return 1;
    }
    m_docRun.statusAbort = 1;
    m_runWorkers.Wake();
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(0);
    ShowStatusMessage(2, 0);
    return 1;
}

// ---- resume ----

int TevokDlg::ResumeTimeLapse()
{
    if (!(m_docRun.statusRunning && m_docRun.statusPause))
        return 1;
    g_appLog.Write("Resume", "Time-lapse is resumed.", 0);
    m_nTriggeredStream = 0;
    m_docRun.statusPause = 0;
    if (m_pInProcessDlg)
        m_pInProcessDlg->SyncPauseButton();
    m_docRun.filterSettings.LoadFromSettings();
    WritePointsCsv();
    DiscardWideFieldTiles();
    // The round during which the pause was requested is still being captured. Clearing the flag
    // was enough: OnRoundCaptureFinish goes on as if no pause had been asked for.
    if (m_docRun.statusBusy) {
        UpdateModeButtons(1);
        return 1;
    }
    PreCapture(1);
    m_timeResume = win::UnixTimeNow();
    // Recording the overdue rounds writes files: it runs on a worker while this thread serves the windows.
    switch (RunThreadAndWait(this, CatchUpThreadProc, this)) {
    case CatchUpFinished: EndRunFinished(); break;
    case CatchUpAborted: EndRunAborted(); break;
    case CatchUpPaused: EndRunPaused(); break;
    // No round is overdue any more. The planned end is start plus total duration, so a pause does
    // not move it.
    default:
        m_docRun.diskFreeAtStart = GetDiskFreeBytes(g_settings->TIMELAPSE);
        m_docRun.timeTimelapseFinish = m_docRun.timeTimelapseStart + m_docRun.GetTotalDuration();
        if (m_pInProcessDlg)
            m_pInProcessDlg->UpdateTimes();
        if (!StartWaitWorker()) {
            // A refusal while the window closes is expected and passes silently; any other one
            // ends the run.
            if (!m_runWorkers.Stopping())
                EndRunWorkerRefused();
            break;
        }
        UpdateModeButtons(1);
        break;
    }
    return 1;
}

DWORD TevokDlg::CatchUpThreadProc(LPVOID param) { return static_cast<TevokDlg*>(param)->CatchUp(); }

// Goes through the rounds that fell due during the pause until the next one lies ahead, the plan
// ends, or an abort or pause is requested. The result tells ResumeTimeLapse which of these
// happened.
DWORD TevokDlg::CatchUp()
{
    const bool stream = IsStreamRun();
    for (;;) {
        const std::int64_t elapsed = win::UnixTimeNow() - m_docRun.timeTimelapseStart;
        if (!IsRoundOverdue(m_docRun.nextRoundTime, elapsed))
            return CatchUpWaiting;
        // Skipped rounds are passed through the ordinary steps with the argument 1 where
        // RoundCaptureThreadProc uses 0. A stream run does not do this and only moves its counter
        // and logs the temperature.
        if (!stream) {
            PrepareRound(1);
            CaptureRound(1);
        }
        RunHookCall("skip", m_docRun.nextRoundTime);
        AppendTemperatureLog(1);
        m_docRun.statusBusy = 0;
        int counter = 0;
        int total = 0;
        {
            auto lists = m_docRun.Lists();
            counter = ++m_docRun.currentRound;
            // The next offset goes through a local variable that StepRoundCounter can change by
            // reference, and is then stored back.
            std::int32_t next = m_docRun.nextRoundTime;
            StepRoundCounter(lists->timeLapseSettings, counter, next);
            m_docRun.nextRoundTime = next;
            total = TotalRounds(lists->timeLapseSettings);
        }
        // With 10 rounds in total, counter 10 ends the run. This test comes first, so an abort or
        // pause requested during the last round gives way to the finish.
        if (counter >= total)
            return CatchUpFinished;
        if (m_docRun.statusAbort)
            return CatchUpAborted;
        if (m_docRun.statusPause)
            return CatchUpPaused;
        if (m_pInProcessDlg)
            m_pInProcessDlg->UpdateRounds();
    }
}

// ---- the round engine ----

LRESULT TevokDlg::OnRoundCaptureStart(WPARAM, LPARAM)
{
    // These two exits do not call SetDeviceBusy, because this round has not yet set it.
    if (m_docRun.statusAbort) {
        AbortTimeLapse();
        FinalCapture(1);
        return 0;
    }
    if (m_docRun.statusPause) {
        PauseTimeLapse();
        FinalCapture(1);
        return 0;
    }
    const bool stream = IsStreamRun();
    int recorded = 0;
    {
        auto lists = m_docRun.Lists();
        recorded = lists->rounds.GetSize();
    }
    g_appLog.Write("OnRoundCaptureStart", RoundLogText(stream, m_docRun.currentRound + 1, recorded + 1), 0);
    if (m_pInProcessDlg)
        m_pInProcessDlg->SetStatusMessage(kStatusCapturing, "Now capturing...");
    // Playback is stopped with SendMessage, so the viewer has handled it before the round's worker
    // starts.
    if (CWnd* viewer = PanelWindowIfReal(PanelSlot::Viewer))
        viewer->SendMessage(WM_TEVOK_STOP_PLAYBACK, 0, 0);
    SetDeviceBusy(1);
    m_docRun.statusBusy = 1;
    RunHookCall("round", m_docRun.nextRoundTime);
    // On success the handler returns at once and the worker reports back with
    // WM_ROUND_CAPTURE_FINISH. On failure the busy flag just set is taken back.
    if (!m_runWorkers.Start(RoundCaptureThreadProc, this)) {
        m_docRun.statusBusy = 0;
        // While the window closes its workers stop and no round starts; otherwise the run would
        // wait for a round that never ends.
        if (!m_runWorkers.Stopping())
            EndRunWorkerRefused();
    }
    return 0;
}

DWORD TevokDlg::RoundCaptureThreadProc(LPVOID param)
{
    auto* self = static_cast<TevokDlg*>(param);
    // The camera's image stream and the microscope are COM objects this thread calls.
    const HRESULT com = CoInitialize(nullptr);
    self->RunHookCall("capture", 0);
    if (self->IsStreamRun()) {
        // A stream round does not post its end itself: the timer does so half a second later,
        // after the temperature has been logged.
        self->StreamRound();
        self->AppendTemperatureLog(1);
        self->StartStreamRoundTimer();
    } else {
        self->PrepareRound(0);
        // Sequence 1 captures channel by channel; any other value uses the ordinary order.
        if (self->m_docRun.zStackSequence == 1)
            self->CaptureRoundByChannel(0);
        else
            self->CaptureRound(0);
        self->AppendTemperatureLog(1);
        ::PostMessage(self->m_hWnd, WM_ROUND_CAPTURE_FINISH, 0, 0);
    }
    // Each successful CoInitialize, including one that returns S_FALSE, needs its CoUninitialize;
    // a failed one must not get it.
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

void TevokDlg::StartStreamRoundTimer()
{
    // The timer belongs to the interface thread, which also reads its id.
    win::RunOnWindowThread(m_hWnd, [this] { m_hStreamRoundTimer = SetTimer(TIMER_STREAM_ROUND_END, 500, nullptr); });
}

void TevokDlg::OnStreamRoundEndTimer()
{
    // The timer is stopped at its first tick, so each stream round posts exactly one finish
    // message.
    KillTimer(m_hStreamRoundTimer);
    m_hStreamRoundTimer = 0;
    PostMessage(WM_ROUND_CAPTURE_FINISH, 0, 0);
}

// Closes a round on the interface thread: it moves the counter on and then finishes, aborts,
// pauses or starts the wait for the next round.
LRESULT TevokDlg::OnRoundCaptureFinish(WPARAM, LPARAM)
{
    const bool stream = IsStreamRun();
    int recorded = 0;
    {
        auto lists = m_docRun.Lists();
        recorded = lists->rounds.GetSize();
    }
    g_appLog.Write("OnRoundCaptureFinish", RoundLogText(stream, m_docRun.currentRound + 1, recorded), 0);
    m_docRun.statusBusy = 0;
    if (m_pInProcessDlg) {
        m_pInProcessDlg->ShowSaturationMark();
        m_pInProcessDlg->SetStatusMessage(kStatusNormal, "Capture finished.");
    }
    // Posted, so the viewer reloads after this handler and does not hold up the run.
    if (CWnd* viewer = PanelWindowIfReal(PanelSlot::Viewer))
        viewer->PostMessage(WM_TEVOK_EXPERIMENT_UPDATED, 0, 0);
    int counter = 0;
    int total = 0;
    {
        auto lists = m_docRun.Lists();
        // If currentRound was 4, it is now 5 and the offset of the following round is worked out.
        // Counter, offset and total are taken in one access to the lists, so they belong to the
        // same plan.
        counter = ++m_docRun.currentRound;
        std::int32_t next = m_docRun.nextRoundTime;
        StepRoundCounter(lists->timeLapseSettings, counter, next);
        m_docRun.nextRoundTime = next;
        total = TotalRounds(lists->timeLapseSettings);
    }
    // The finish is tested before abort and pause, as in CatchUp; EndRunFinished clears both
    // flags.
    if (counter >= total) {
        EndRunFinished();
        return 0;
    }
    if (m_docRun.statusAbort) {
        EndRunAborted();
        return 0;
    }
    if (m_docRun.statusPause) {
        EndRunPaused();
        return 0;
    }
    if (m_pInProcessDlg)
        m_pInProcessDlg->UpdateRounds();
    if (m_docRun.statusPause) {
        EndRunPaused();
        return 0;
    }
    // The devices are free for the user and for refreshes until OnRoundCaptureStart marks them
    // busy again.
    SetDeviceBusy(0);
    if (!StartWaitWorker() && !m_runWorkers.Stopping())
        EndRunWorkerRefused();
    return 0;
}

bool TevokDlg::StartWaitWorker() { return m_runWorkers.Start(NextRoundThreadProc, this); }

// The message is posted however the wait ended. OnRoundCaptureStart then sorts out pause and
// abort, and during closing its Start call is refused.
DWORD TevokDlg::NextRoundThreadProc(LPVOID param)
{
    auto* self = static_cast<TevokDlg*>(param);
    self->WaitForNextRound();
    ::PostMessage(self->m_hWnd, WM_ROUND_CAPTURE_START, 0, 0);
    return 0;
}

void TevokDlg::WaitForNextRound()
{
    // The round's offset is in whole seconds from the run's start: it never starts before it.
    const std::int64_t due = m_docRun.timeTimelapseStart + m_docRun.nextRoundTime;
    // A start at 1000 and an offset of 600 give 1600; at 1590 that leaves 10 seconds. An overdue
    // round returns here without showing a countdown.
    const std::int64_t remaining = due - win::UnixTimeNow();
    if (remaining <= 0)
        return;
    RunHookCall("wait", static_cast<int>(remaining));
    if (m_pInProcessDlg)
        m_pInProcessDlg->StartCountdown(due);
    // One wait until the offset; a pause, an abort or the window's end wakes it at once.
    while (!m_runWorkers.Stopping() && !m_docRun.statusAbort && !m_docRun.statusPause) {
        // Worked out anew in milliseconds on each pass, so an early or stray wake-up only leads to
        // a shorter wait.
        const std::int64_t left = due * 1000 - win::CurrentClock()->UnixMs();
        if (left <= 0)
            break;
        // The limit of 0x7FFFFFFF keeps a very long wait within DWORD and away from the value that
        // means forever; the loop waits for the rest.
        m_runWorkers.WaitForWake(static_cast<DWORD>(std::min<std::int64_t>(left, 0x7FFFFFFF)));
    }
    if (m_pInProcessDlg)
        m_pInProcessDlg->EndCountdown();
}

// Only asks for the abort and shows the error. The round's worker still ends in the usual way, and
// the run is closed when its finish message arrives.
LRESULT TevokDlg::OnRoundCaptureError(WPARAM, LPARAM)
{
    int recorded = 0;
    {
        auto lists = m_docRun.Lists();
        recorded = lists->rounds.GetSize();
    }
    g_appLog.Write("OnRoundCaptureError", RoundLogText(false, 0, recorded), 2);
    m_docRun.statusAbort = 1;
    if (m_pInProcessDlg)
        m_pInProcessDlg->EnableRunControls(0);
    if (m_pStatusDlg)
        m_pStatusDlg->ShowMessage(3, m_bCameraError ? 1 : 0, m_bMicroscopeError ? 1 : 0);
    return 0;
}

void TevokDlg::ReportWriteError(const std::string& path)
{
    {
        win::LockGuard lock(m_runMutex);
        // The first failure is the one reported; later ones follow from it.
        if (m_writeErrorPath.empty())
            m_writeErrorPath = path;
    }
    g_appLog.Write("TevokDlg", FormatText("File write error [%s].", path), 2);
    // The abort flag is set before the message, so the worker and its loops can see it at once.
    // SendMessage waits for the interface thread, so it comes after the scope that held
    // m_runMutex; GetWriteErrorPath takes the same mutex there.
    m_docRun.statusAbort = 1;
    ::SendMessage(m_hWnd, WM_ROUND_CAPTURE_ERROR, 0, 0);
}
