/*
 * Stands in for the main window by logging calls and handing back what the test prepared. A
 * typical query goes through Record, which appends to the log and runs the reaction for that name,
 * and then through Answer, which looks up the result. Getters for windows, documents and devices
 * return the test's pointers and leave no entry. The log is shared with worker threads and guarded
 * by m_lock; the answers, reactions and public fields are outside that lock, so a test sets them
 * up before a worker uses them.
 */
#include "PanelServicesDouble.h"

// Returns a copy made under the lock, so a caller can walk it while a worker goes on recording.
std::vector<PanelServicesDouble::Call> PanelServicesDouble::Calls() const
{
    win::LockGuard<win::Mutex> guard(m_lock);
    return m_calls;
}

// Filters a snapshot and keeps call order. Overloads share a name, so both forms of ChangeMode
// come back together and are told apart by their argument count.
std::vector<PanelServicesDouble::Call> PanelServicesDouble::CallsOf(const std::string& name) const
{
    std::vector<Call> out;
    for (const Call& call : Calls())
        if (call.name == name)
            out.push_back(call);
    return out;
}

std::vector<std::string> PanelServicesDouble::CallNames() const
{
    std::vector<std::string> out;
    for (const Call& call : Calls())
        out.push_back(call.name);
    return out;
}

// Empties the log alone. Answers, reactions and stored state such as selectedRow survive, so a
// test can clear after its setup and check just what follows.
void PanelServicesDouble::Clear()
{
    win::LockGuard<win::Mutex> guard(m_lock);
    m_calls.clear();
}

// Uses find because operator[] would insert and cannot be called on a const map. An unset name
// gives 0, which callers turn into FALSE, index 0 or mode 0.
long long PanelServicesDouble::Answer(const std::string& name) const
{
    const auto it = answers.find(name);
    return it == answers.end() ? 0 : it->second;
}

// Const so that const queries such as GetMode can log too; the log and its lock are mutable for
// this reason.
void PanelServicesDouble::Record(std::string name, std::vector<long long> args) const
{
    {
        // The lock ends with this block, before the reaction runs. A reaction may call back into
        // this object or read Calls(), and both take the same lock.
        win::LockGuard<win::Mutex> guard(m_lock);
        // The name is copied, not moved, because the reaction lookup below still needs it.
        m_calls.push_back({name, std::move(args)});
    }
    const auto it = reactions.find(name);
    if (it != reactions.end() && it->second)
        it->second();
}

// Pointers are logged as 1 or 0, so expected arguments can be written as plain numbers without
// depending on addresses.
static long long Ptr(const void* p) { return p ? 1 : 0; }

int PanelServicesDouble::GetMode() const
{
    // Recording comes before the answer is read, so a reaction can still change what this very
    // call returns. The other recorded queries keep this order.
    Record("GetMode");
    return static_cast<int>(Answer("GetMode"));
}
CExperimentDoc* PanelServicesDouble::GetInProcessDocument() { return inProcessDocument; }
CExperimentDoc* PanelServicesDouble::GetAcquiredDocument() { return acquiredDocument; }
CExperimentDoc* PanelServicesDouble::GetLiveDocument() { return liveDocument; }
CStatusMessageDlg* PanelServicesDouble::GetStatusWindow() { return statusWindow; }
CImageViewerDlg* PanelServicesDouble::GetImageViewer() { return imageViewer; }
// Nothing is dispatched to a window: the message and its parameters are logged and the result
// comes from the table.
LRESULT PanelServicesDouble::SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Record("SendMainMessage", {message, static_cast<long long>(wParam), static_cast<long long>(lParam)});
    return static_cast<LRESULT>(Answer("SendMainMessage"));
}
int PanelServicesDouble::GetSelectedPointIndex()
{
    Record("GetSelectedPointIndex");
    return static_cast<int>(Answer("GetSelectedPointIndex"));
}
void PanelServicesDouble::LimitDisplayedPoints() { Record("LimitDisplayedPoints"); }
void PanelServicesDouble::ShowFocusGraph(int kind, int pointNumber, int objective)
{
    Record("ShowFocusGraph", {kind, pointNumber, objective});
}
// The pixels are not kept, just whether a pointer came and the byte count given with it.
void PanelServicesDouble::AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes)
{
    Record("AddCapturedImage", {width, height, Ptr(pixels), static_cast<long long>(bytes)});
}
// The same transform comes back for every table and index, so a test checks the requested pair in
// the log.
TransformParam* PanelServicesDouble::GetCurrentTransformParam(int table, int index)
{
    Record("GetCurrentTransformParam", {table, index});
    return transform;
}
int PanelServicesDouble::GetCurrentWell()
{
    Record("GetCurrentWell");
    return static_cast<int>(Answer("GetCurrentWell"));
}
BOOL PanelServicesDouble::IsLiveObservation()
{
    Record("IsLiveObservation");
    return static_cast<BOOL>(Answer("IsLiveObservation"));
}
// The path is left out because log arguments are numbers. One answer therefore serves every path.
BOOL PanelServicesDouble::IsOpenInProcessView(const std::string&)
{
    Record("IsOpenInProcessView");
    return static_cast<BOOL>(Answer("IsOpenInProcessView"));
}
BOOL PanelServicesDouble::IsOpenInAcquiredView(const std::string&)
{
    Record("IsOpenInAcquiredView");
    return static_cast<BOOL>(Answer("IsOpenInAcquiredView"));
}
void PanelServicesDouble::MoveToDishPosition(int well, int x, int y, int z, int flags)
{
    Record("MoveToDishPosition", {well, x, y, z, flags});
}
void PanelServicesDouble::ChangeMode(int mode) { Record("ChangeMode", {mode}); }
// Neither image is read or written. A test that answers TRUE must not expect the output image to
// be filled.
BOOL PanelServicesDouble::AppendColorBar(const CxImage&, CxImage*, COLORREF background)
{
    Record("AppendColorBar", {static_cast<long long>(background)});
    return static_cast<BOOL>(Answer("AppendColorBar"));
}
int PanelServicesDouble::GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2,
                                              int plane)
{
    Record("GetChannelIndexValue", {Ptr(ph), Ptr(fl1), Ptr(fl2), plane});
    return static_cast<int>(Answer("GetChannelIndexValue"));
}

CWnd* PanelServicesDouble::GetMainWnd() { return mainWnd; }
CWnd* PanelServicesDouble::GetCaptureStripWnd() { return captureStrip; }
CExperimentDoc* PanelServicesDouble::GetSettingDocument() { return settingDocument; }
// Logged under the same name as the one-argument form: ChangeMode(2) leaves {2}, ChangeMode(2, 1)
// leaves {2, 1}.
void PanelServicesDouble::ChangeMode(int mode, int flag) { Record("ChangeMode", {mode, flag}); }
BOOL PanelServicesDouble::GetChannelChanged() { return channelChanged; }
// Recorded before the value is stored, so a reaction still sees the old flag, and anything it
// assigns to channelChanged is overwritten on return. SetObjectiveChanged and SetSelectedRow work
// in the same order.
void PanelServicesDouble::SetChannelChanged(BOOL changed)
{
    Record("SetChannelChanged", {changed});
    channelChanged = changed;
}
BOOL PanelServicesDouble::GetObjectiveChanged() { return objectiveChanged; }
void PanelServicesDouble::SetObjectiveChanged(BOOL changed)
{
    Record("SetObjectiveChanged", {changed});
    objectiveChanged = changed;
}
HCURSOR PanelServicesDouble::GetStageCursor() { return stageCursor; }
std::vector<CFilterBlock>& PanelServicesDouble::GetFilterBlocks() { return filterBlocks; }
int PanelServicesDouble::GetSelectedRow() { return selectedRow; }
void PanelServicesDouble::SetSelectedRow(int row)
{
    Record("SetSelectedRow", {row});
    selectedRow = row;
}
// Answered from the table but not logged, like the objective query below, so neither shows up when
// a test compares the full call list.
BOOL PanelServicesDouble::IsWideFieldShown() { return static_cast<BOOL>(Answer("IsWideFieldShown")); }
int PanelServicesDouble::GetWideFieldObjective() { return static_cast<int>(Answer("GetWideFieldObjective")); }
// Unlike SetSelectedRow, this stores the row first, so a reaction that asks GetSelectedRow gets
// the new index.
void PanelServicesDouble::SelectPoint(int index, BOOL move)
{
    // The main window keeps the selected row of the setting list.
    selectedRow = index;
    Record("SelectPoint", {index, move});
}
// Shares its name with the two-argument overload but logs no arguments. The outputs are answered
// under their own keys, CurrentObjective and CurrentMode, and either pointer may be null.
TransformParam* PanelServicesDouble::GetCurrentTransformParam(int* objective, int* mode)
{
    Record("GetCurrentTransformParam");
    if (objective)
        *objective = static_cast<int>(Answer("CurrentObjective"));
    if (mode)
        *mode = static_cast<int>(Answer("CurrentMode"));
    return transform;
}
void PanelServicesDouble::SendDish(int well, int a, int b, int c) { Record("SendDish", {well, a, b, c}); }
void PanelServicesDouble::SetDeviceBusy(BOOL busy) { Record("SetDeviceBusy", {busy}); }
void PanelServicesDouble::TurnLightOn() { Record("TurnLightOn"); }
void PanelServicesDouble::TurnLightOff() { Record("TurnLightOff"); }
void PanelServicesDouble::ClearMessageText() { Record("ClearMessageText"); }
void PanelServicesDouble::ClearPresetFixedZ() { Record("ClearPresetFixedZ"); }
void PanelServicesDouble::BackupObservationPresets() { Record("BackupObservationPresets"); }
void PanelServicesDouble::AdaptResolutionsToCamera() { Record("AdaptResolutionsToCamera"); }
void PanelServicesDouble::SyncRoundRecordsWithPoints() { Record("SyncRoundRecordsWithPoints"); }
void PanelServicesDouble::SyncPresetResolutions(int resolutionIndex, int objective)
{
    Record("SyncPresetResolutions", {resolutionIndex, objective});
}
void PanelServicesDouble::ShowWideField(int view) { Record("ShowWideField", {view}); }
void PanelServicesDouble::StartTimeLapse() { Record("StartTimeLapse"); }
int PanelServicesDouble::RequestPauseTimeLapse()
{
    Record("RequestPauseTimeLapse");
    return static_cast<int>(Answer("RequestPauseTimeLapse"));
}
int PanelServicesDouble::RequestAbortTimeLapse()
{
    Record("RequestAbortTimeLapse");
    return static_cast<int>(Answer("RequestAbortTimeLapse"));
}
void PanelServicesDouble::ShowSaturationAlert(int show) { Record("ShowSaturationAlert", {show}); }
void PanelServicesDouble::ShowTemperatureLog(int source) { Record("ShowTemperatureLog", {source}); }
void PanelServicesDouble::StartBlurCorrection() { Record("StartBlurCorrection"); }
// Brackets the worker with two entries: calls the worker makes while it is waited for fall between
// them, and the closing one carries its exit code. This lets a test check what happened before,
// during and after the run.
DWORD PanelServicesDouble::RunThreadAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param)
{
    Record("RunThreadAndWait", {Ptr(window)});
    const DWORD code = RunWorkerAndWait(window, proc, param);
    Record("RunThreadAndWait.end", {static_cast<long long>(code)});
    return code;
}
// Reports success without posting anything and without consulting the table, so a handler's effect
// has to be supplied as a reaction.
BOOL PanelServicesDouble::PostMainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Record("PostMainMessage", {message, static_cast<long long>(wParam), static_cast<long long>(lParam)});
    return TRUE;
}
CameraControl* PanelServicesDouble::GetCamera() { return camera; }
MicroscopeControl* PanelServicesDouble::GetMicroscope() { return microscope; }
BOOL PanelServicesDouble::UpdateWideFieldRegisterState(BOOL flag)
{
    Record("UpdateWideFieldRegisterState", {flag});
    return static_cast<BOOL>(Answer("UpdateWideFieldRegisterState"));
}
// Storing first lets a reaction have the last word: after SetWideFieldZoom(150) with a reaction
// that sets wideFieldZoom to 100, GetWideFieldZoom returns 100. The channel mask follows the same
// order.
void PanelServicesDouble::SetWideFieldZoom(int percent)
{
    wideFieldZoom = percent;
    Record("SetWideFieldZoom", {percent});
}
void PanelServicesDouble::SetWideFieldChannelMask(int mask)
{
    wideFieldChannelMask = mask;
    Record("SetWideFieldChannelMask", {mask});
}
int PanelServicesDouble::GetWideFieldZoom() { return wideFieldZoom; }
int PanelServicesDouble::GetWideFieldChannelMask() { return wideFieldChannelMask; }
void PanelServicesDouble::ReapplyWideFieldPalettes() { Record("ReapplyWideFieldPalettes"); }
LiveDlg* PanelServicesDouble::GetLivePanel() { return livePanel; }
ConditionPanelDlg* PanelServicesDouble::GetConditionPanel() { return conditionPanel; }
MarkModePanelDlg* PanelServicesDouble::GetMarkModePanel() { return markModePanel; }
ModeSwitchDlg* PanelServicesDouble::GetModeSwitch() { return modeSwitch; }
TimeLapseSettingDlg* PanelServicesDouble::GetSettingPanel() { return settingPanel; }
GuideDlg* PanelServicesDouble::GetGuidePanel() { return guidePanel; }
WideFieldDlg* PanelServicesDouble::GetWideFieldView() { return wideFieldView; }
WideFieldPanelDlg* PanelServicesDouble::GetWideFieldPanel() { return wideFieldPanel; }
InProcessPanelDlg* PanelServicesDouble::GetInProcessPanel() { return inProcessPanel; }
AcquiredPanelDlg* PanelServicesDouble::GetAcquiredPanel() { return acquiredPanel; }
void PanelServicesDouble::SetAcquiredPanelNames() { Record("SetAcquiredPanelNames"); }
// The three viewer queries here leave no log entry; the viewer commands after them do.
int PanelServicesDouble::GetViewerCurrentRound() { return static_cast<int>(Answer("GetViewerCurrentRound")); }
int PanelServicesDouble::GetViewerViewMode() { return static_cast<int>(Answer("GetViewerViewMode")); }
int PanelServicesDouble::GetViewerRatioDirection() { return static_cast<int>(Answer("GetViewerRatioDirection")); }
void PanelServicesDouble::ViewerAbortCalculation() { Record("ViewerAbortCalculation"); }
void PanelServicesDouble::ViewerTogglePlayback(BOOL stop) { Record("ViewerTogglePlayback", {stop}); }
// The outputs are filled even when the answer is FALSE: an 800 by 600 frame with both channel
// pointers null. A caller has to go by the return value.
BOOL PanelServicesDouble::ViewerGetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                                                 const std::uint16_t*& fl2)
{
    Record("ViewerGetImageGeometry");
    frameSize = CSize(800, 600);
    width = 800;
    height = 600;
    fl1 = nullptr;
    fl2 = nullptr;
    return static_cast<BOOL>(Answer("ViewerGetImageGeometry"));
}
// The choice is written only on acceptance, so a cancelled edit leaves the caller's values as they
// were. The flag is read after recording, so a reaction can decide the outcome. EditScreening does
// the same with its own pair.
BOOL PanelServicesDouble::EditToneCurve(const TransformParam&, int width, int height, const BYTE* pixels,
                                        ToneCurveChoice& choice)
{
    Record("EditToneCurve", {width, height, Ptr(pixels)});
    if (toneCurveOk)
        choice = toneCurveChoice;
    return toneCurveOk;
}
BOOL PanelServicesDouble::EditScreening(const TransformParam&, int width, int height, const BYTE* pixels,
                                        ScreeningChoice& choice)
{
    Record("EditScreening", {width, height, Ptr(pixels)});
    if (screeningOk)
        choice = screeningChoice;
    return screeningOk;
}
// Returns at once without opening a dialog; the document is logged as present or absent.
void PanelServicesDouble::RunSaveImageDialog(CExperimentDoc* document)
{
    Record("RunSaveImageDialog", {Ptr(document)});
}
void PanelServicesDouble::RunSaveSettingsDialog(CWnd* parent, CExperimentDoc* document, int objective, int channel)
{
    Record("RunSaveSettingsDialog", {Ptr(parent), Ptr(document), objective, channel});
}
void PanelServicesDouble::PrintImages(int source) { Record("PrintImages", {source}); }
void PanelServicesDouble::OnWellTimer() { Record("OnWellTimer"); }
