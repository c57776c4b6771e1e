// The main window: owns the two device wrappers, the two experiment documents, the 25 parameter
// watchers and every panel; connects the devices at start-up, switches the modes, applies the
// observation presets, and parks the devices and saves the settings at close.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CameraEventSink.h"
#include "CameraControl.h"
#include "DeviceOwner.h"
#include "FocusGraphDlg.h"
#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "ParameterWatchWnd.h"
#include "ParameterWatchers.h"
#include "SmallControls.h"
#include "TevokApp.h"
#include "ViewerDialogRunner.h"

#include "com/ComApi.h"
#include "model/ExperimentDoc.h"
#include "model/FilterBlock.h"
#include "model/IcsImageFile.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AviExportRequest;
class CCaptureStripDlg;
class CaptureStripHost;
class BlurProgressDlg;
class MarkRegistrationBar;
namespace com {
class OwnerThreadCall;
}
class CImageViewerDlg;
class WideFieldBrowseDlg;
struct ExportRoundRequest;
struct LargeAviExportRequest;
class ConfirmationDlg;
class CStatusMessageDlg;
class PointTextListDlg;
class SaturationAlertDlg;
class SplashWnd;
class TemperatureDlg;
class TemperatureLogDlg;
class MarkSeekBar;
class WideFieldAFDlg;

// The windows the main window places, in the order it creates them.
enum class PanelSlot {
    Temperature,
    TemperatureLog,
    SaturationAlert,
    Live,
    CaptureStrip,
    ModeSwitch,
    WideFieldBrowse,
    WideField,
    WideFieldPanel,
    Guide,
    Setting,
    Condition,
    MarkMode,
    InProcess,
    Acquired,
    Viewer,
    PointList,
    BlurProgress,
    Status,
    MarkBar,
    WideFieldAF,
    FocusGraph,
    Count
};
constexpr int kPanelSlotCount = static_cast<int>(PanelSlot::Count);

// Where a window sits: on the main window or on the panel frame, at its start-up place.
struct PanelPlace {
    PanelSlot slot;
    const char* name; // the user's name for it, used by the placeholder text
    bool inFrame;
    int x, y, width, height; // width 0: the template's size
};
const PanelPlace& PlaceOf(PanelSlot slot);

// The text a placeholder shows for a window this version does not have.
std::string UnavailableText(const char* name);

// The arrangement of one mode: 'S' shown, 'H' hidden, '-' left as it is, for the open button and
// the panels in the order of ArrangedColumns().
struct ModeArrangement {
    int mode;
    const char* columns;
};
// The columns the arrangement table speaks of: -1 is the open button, the rest panel slots.
const std::vector<int>& ArrangedColumns();
const ModeArrangement& ArrangementOf(int mode);

// The built-in filter-block table (28 entries).
std::vector<CFilterBlock> BuiltInFilterBlocks();

// The window title: edition title, version, " : not connected", the run state and the file name.
std::string FormatMainTitle(const std::string& edition, bool connected, int mode, bool running,
                            const std::string& fileTitle);

// Section DIVIDED_DISH's clamps.
int ClampDishCentre(long long value);
double ClampDishAngle(const std::string& text);

// System-menu commands of the main window.
constexpr UINT kSysAbout = 0x10;
constexpr UINT kSysDeviceInfo = 0x20;
constexpr UINT kSysHideControlPanel = 0x40;
constexpr UINT kSysErrorInfo = 0x80;
constexpr UINT kSysPreferences = 0x100;

// The run's worker threads (round, wait). The owner waits for them, serving its messages, before
// the panels they update go.
class RunWorkerSet {
public:
    RunWorkerSet();
    ~RunWorkerSet();
    RunWorkerSet(const RunWorkerSet&) = delete;
    RunWorkerSet& operator=(const RunWorkerSet&) = delete;

    bool Start(LPTHREAD_START_ROUTINE proc, LPVOID param);
    // Asks the workers to stop and serves the calling thread's messages until every one ended.
    void StopAll();
    bool Stopping() const { return m_bStopping.load() != 0; }
    // A worker's wait of at most `ms` on the clock, ended early by Wake or StopAll.
    void WaitForWake(DWORD ms);
    // Ends the current (or the next) WaitForWake: a request changed what the worker waits for.
    void Wake();
    // For tests: asked before each start with the worker's procedure; false fails the start as a
    // thread the system refuses does.
    using StartHook = std::function<bool(LPTHREAD_START_ROUTINE proc)>;
    void SetStartHookForTest(StartHook hook);

private:
    std::atomic<int> m_bStopping{0};
    HANDLE m_wake = nullptr;
    win::Mutex m_mutex;
    std::vector<HANDLE> m_threads TEVOK_GUARDED_BY(m_mutex);
    StartHook m_startHook TEVOK_GUARDED_BY(m_mutex);
};

// The mode start-up enters.
int FirstMode(bool cameraConnected, bool microscopeConnected, bool fourWellDish, bool afMode, bool markWindow);

class TevokDlg : public CBaseDialog, public CMainWindowServices, public IDeviceOwner, public MainWindowServices {
public:
    explicit TevokDlg(CWnd* parent = nullptr);
    ~TevokDlg() override;
    TevokDlg(const TevokDlg&) = delete;
    TevokDlg& operator=(const TevokDlg&) = delete;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    // Start-up steps the tests and the mode switch reach.
    void UpdateModeButtons(BOOL enable);
    void SyncModeButtons();
    void UpdateTitle();
    void InitFilterBlockTable();
    // FALSE when one of the refusals or the user kept the program running.
    BOOL RequestClose();
    void SaveStateOnClose();
    BOOL IsMarkRegistrationDone();
    void ApplyObservationPreset(BOOL live);
    void RestoreObservationPresets();
    void LoadPointPresets(int point);
    void ForceManualExposure(int objective);
    void MoveStageXY(int x, int y, int c);
    void MoveStageXYZ(int x, int y, int z, BOOL flag);
    void EnableSettingEditing(BOOL enable);

    // The window in a slot: the panel, its placeholder, or null.
    CWnd* PanelWindow(PanelSlot slot) const { return m_slots[static_cast<int>(slot)]; }
    bool IsPlaceholder(PanelSlot slot) const;
    CBitmapCheckButton& ModeButton(int mode);
    BOOL IsCameraConnected() const { return m_camera.m_bConnected != 0; }
    BOOL IsMicroscopeConnected() const { return m_microscope.m_bConnected != 0; }
    BOOL IsSettingDocClean() const { return m_bSettingDocClean; }
    void SetSettingDocClean(BOOL clean) { m_bSettingDocClean = clean; }

    // AcquisitionServices
    int GetMode() const override { return m_nMode; }
    CExperimentDoc* GetInProcessDocument() override { return &m_docRun; }
    CExperimentDoc* GetAcquiredDocument() override { return &m_docAcquired; }
    CExperimentDoc* GetLiveDocument() override { return &m_docRun; }
    CStatusMessageDlg* GetStatusWindow() override { return m_pStatusDlg.get(); }
    CImageViewerDlg* GetImageViewer() override { return m_pViewerDlg.get(); }
    LRESULT SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetSelectedPointIndex() override;
    void LimitDisplayedPoints() override;
    void ShowFocusGraph(int kind, int pointNumber, int objective) override;
    void AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes) override;
    TransformParam* GetCurrentTransformParam(int table, int index) override;
    int GetCurrentWell() override;
    BOOL IsLiveObservation() override { return m_nMode == kModeLive || m_nMode == kModeMarkRegistration; }
    BOOL IsOpenInProcessView(const std::string& path) override;
    BOOL IsOpenInAcquiredView(const std::string& path) override;
    void MoveToDishPosition(int well, int x, int y, int z, int flags) override;
    void ChangeMode(int mode) override { ChangeMode(mode, 1); }
    BOOL AppendColorBar(const CxImage& image, CxImage* out, COLORREF background) override;
    int GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2,
                             int plane) override;

    // CMainWindowServices
    CWnd* GetMainWnd() override { return this; }
    CWnd* GetCaptureStripWnd() override;
    CExperimentDoc* GetSettingDocument() override { return &m_docRun; }
    void ChangeMode(int mode, int check) override;
    BOOL GetChannelChanged() override { return m_bChannelChanged; }
    void SetChannelChanged(BOOL changed) override { m_bChannelChanged = changed; }
    BOOL GetObjectiveChanged() override { return m_bObjectiveChanged; }
    void SetObjectiveChanged(BOOL changed) override { m_bObjectiveChanged = changed; }
    HCURSOR GetStageCursor() override { return m_hCursor; }
    std::vector<CFilterBlock>& GetFilterBlocks() override { return m_filterBlocks; }
    int GetSelectedRow() override { return m_nSelectedRow; }
    void SetSelectedRow(int row) override { m_nSelectedRow = row; }
    BOOL IsWideFieldShown() override;
    int GetWideFieldObjective() override { return m_nWideFieldObjective; }
    void SelectPoint(int index, BOOL move) override;
    TransformParam* GetCurrentTransformParam(int* objective, int* mode) override;
    void SendDish(int well, int a, int b, int c) override;
    void SetDeviceBusy(BOOL busy) override;
    void TurnLightOn() override;
    void TurnLightOff() override;
    void ClearMessageText() override;
    void ClearPresetFixedZ() override;
    void BackupObservationPresets() override;
    void AdaptResolutionsToCamera() override;
    void SyncRoundRecordsWithPoints() override;
    void SyncPresetResolutions(int resolutionIndex, int objective) override;
    void ShowWideField(int view) override;
    void StartTimeLapse() override;
    int RequestPauseTimeLapse() override;
    int RequestAbortTimeLapse() override;
    void ShowSaturationAlert(int show) override;
    void ShowTemperatureLog(int source) override;
    void StartBlurCorrection() override;
    DWORD RunThreadAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param) override;
    BOOL PostMainMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    CameraControl* GetCamera() override { return &m_camera; }
    MicroscopeControl* GetMicroscope() override { return &m_microscope; }
    BOOL UpdateWideFieldRegisterState(BOOL noPanelRefresh) override;
    void SetWideFieldZoom(int percent) override;
    void SetWideFieldChannelMask(int mask) override;
    LiveDlg* GetLivePanel() override { return m_pLiveDlg.get(); }
    ConditionPanelDlg* GetConditionPanel() override { return m_pConditionDlg.get(); }
    MarkModePanelDlg* GetMarkModePanel() override { return m_pMarkModeDlg.get(); }
    ModeSwitchDlg* GetModeSwitch() override { return m_pModeSwitchDlg.get(); }
    TimeLapseSettingDlg* GetSettingPanel() override { return m_pSettingDlg.get(); }
    GuideDlg* GetGuidePanel() override { return m_pGuideDlg.get(); }
    WideFieldDlg* GetWideFieldView() override;
    WideFieldPanelDlg* GetWideFieldPanel() override;
    InProcessPanelDlg* GetInProcessPanel() override { return m_pInProcessDlg.get(); }
    AcquiredPanelDlg* GetAcquiredPanel() override { return m_pAcquiredDlg.get(); }
    void SetAcquiredPanelNames() override;
    TemperatureDlg* GetTemperaturePanel() { return m_pTemperatureDlg.get(); }
    TemperatureLogDlg* GetTemperatureLog() { return m_pTemperatureLogDlg.get(); }
    SaturationAlertDlg* GetSaturationAlert() { return m_pSaturationDlg.get(); }
    int GetViewerCurrentRound() override;
    int GetViewerViewMode() override;
    int GetViewerRatioDirection() override;
    void ViewerAbortCalculation() override;
    void ViewerTogglePlayback(BOOL stop) override;
    BOOL ViewerGetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                                const std::uint16_t*& fl2) override;
    BOOL EditToneCurve(const TransformParam& tone, int width, int height, const BYTE* pixels,
                       ToneCurveChoice& choice) override;
    BOOL EditScreening(const TransformParam& tone, int width, int height, const BYTE* pixels,
                       ScreeningChoice& choice) override;
    void RunSaveImageDialog(CExperimentDoc* document) override;
    void RunSaveSettingsDialog(CWnd* parent, CExperimentDoc* document, int objective, int channel) override;
    void PrintImages(int source) override;
    void OnWellTimer() override;

    // IDeviceOwner
    HWND GetOwnerWindow() const override { return m_hWnd; }
    int GetWideFieldObjective() const override { return m_nWideFieldObjective; }
    const CObCondition& GetRunPreset(int objective, int channel, int table) const override;
    int GetCameraModel() const override { return m_camera.m_state.cameraModel; }
    void ShowStatusMessage(int code, int value) override;
    void HideStatusMessage() override;
    void RememberObservation() override;
    void RestoreObservation() override;
    void OnStreamFrame(long frameNumber) override;
    HRESULT DishAutoFocus(BOOL disableErgo) override { return AdjustDishFocus(disableErgo); }

    // The application's message filter
    bool IsWideFieldZoomed() const override;
    CWnd* WideFieldView() const override;

    // Members many parts read
    int m_nMode = -1;
    CExperimentDoc m_docRun;
    CExperimentDoc m_docAcquired;
    CameraControl m_camera;
    MicroscopeControl m_microscope;
    std::atomic<int> m_bDeviceBusy{0};
    std::atomic<int> m_nBlurState{0};
    int m_nWideFieldObjective = 1;
    int m_bArchived = 0;
    std::atomic<int> m_bCameraError{0};
    std::atomic<int> m_bMicroscopeError{0};
    // A worker of the run could not be started (interface thread only).
    int m_bWorkerError = 0;
    std::atomic<int> m_nTriggeredStream{0};

    // ---- Time-lapse run: shared by the lifecycle and round engine (TevokDlgRun.cpp), the round and
    // stream capture (TevokDlgCapture.cpp) and the temperature log (TevokDlgTemperatureLog.cpp) ----
    void PreCapture(BOOL timeLapse);
    void FinalCapture(BOOL timeLapse);
    void PrepareRound(BOOL skip);
    void CaptureRound(BOOL skip);
    void CaptureRoundByChannel(BOOL skip);
    // One frame into the slot; size receives the byte count delivered.
    HRESULT CaptureImage(long* size, CIcsImageFile::Frame& slot, const CObCondition& condition);
    void StreamRound();
    // target 0: the shared log, 1: the running experiment's log.
    void AppendTemperatureLog(int target);
    // A plane or the experiment file that could not be written: like a device error, the run ends at
    // the round boundary, here with "File write error [%s]." and the path (TevokDlgRun.cpp).
    void ReportWriteError(const std::string& path);
    // The acquisition being made, published for the per-step workers.
    std::atomic<int> m_nRoundIndex{0};
    std::atomic<int> m_nPointIndex{0};
    std::atomic<int> m_nImageIndex{0};
    std::atomic<int> m_nZIndex{0};
    std::int64_t m_timeResume = 0;
    // The round engine's handlers (TevokDlgRun.cpp) and the timers' ends.
    afx_msg LRESULT OnRoundCaptureStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRoundCaptureFinish(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRoundCaptureError(WPARAM wParam, LPARAM lParam);
    void OnStreamRoundEndTimer();
    // The temperature timer's tick (TevokDlgTemperatureLog.cpp).
    void OnTemperatureLogTimer();

    // ---- export: the export engines of app/export under their names; each call runs on the calling
    // (save worker) thread and reaches this window only through its services ----
    int SelectExportRounds(const CExperimentDoc& document, std::vector<unsigned>& flags,
                           const ExportRoundRequest& request);
    int ExportImage(const std::string& path, int format, int bits, int round, int point, int plane, int objective,
                    int channel, BOOL applyTone, BOOL writeRoi, BOOL overlay, BOOL colour);
    int ExportMultiChannelImage(const std::string& path, int format, int round, int point, int plane, int objective,
                                int code, BOOL applyTone, BOOL writeRoi, BOOL overlay);
    int ExportLargeImage(const std::string& path, int format, int bits, int round, int tileCount, const int* points,
                         int columns, int rows, BOOL planeZero, int objective, int channel, BOOL applyTone,
                         BOOL writeRoi, BOOL overlay, BOOL colour);
    int ExportLargeMultiChannelImage(const std::string& path, int format, int round, int tileCount, const int* points,
                                     int columns, int rows, BOOL planeZero, int objective, int code, BOOL applyTone,
                                     BOOL writeRoi, BOOL overlay);
    int ExportAvi(const AviExportRequest& request);
    int ExportLargeAvi(const LargeAviExportRequest& request);
    BOOL WriteTemperatureCsv(const CExperimentDoc* document, const std::string& path);
    BOOL WriteMarkCsv(const CExperimentDoc* document, const std::string& path);
    BOOL WriteIntensityCsv(const CExperimentDoc* document, const std::string& csvPath, const std::string& picturePath);
    void AnnotateRoundInfo(CxImage* image, const CExperimentDoc* document, int round);
    void AnnotateSettings(CxImage* image, const CExperimentDoc* document, int round, const CRoundImage* ph,
                          const CRoundImage* fl1, const CRoundImage* fl2, int direction, BOOL skipResolution);
    void AnnotatePointPosition(CxImage* image, const CExperimentDoc* document, int point, int z);
    void AnnotatePosition(CxImage* image, const CExperimentDoc* document, int x, int y, int z);
    void DrawScaleBar(CxImage* image, const CObCondition& condition, int cameraModel, int nosepieceType);
    void AnnotateEvents(CxImage* image, const CExperimentDoc* document, int round);
    bool IsNearMark(const CExperimentDoc& document, int round);
    bool IsNearStimulation(const CExperimentDoc& document, int round);
    void DrawPointRois(CxImage* image, const CExperimentDoc* document, int point, int objective);
    void DrawCurrentRoi(CxImage* image, const CExperimentDoc* document, int point, int plane, int objective);
    void AnnotateCaptureSettings(CxImage* image, const CObCondition& condition);
    void AnnotateCapturePosition(CxImage* image, int x, int y, int z);
    // ---- wfpanels: what the wide-field side panel reads of the view ----
    int GetWideFieldZoom() override;
    int GetWideFieldChannelMask() override;
    void ReapplyWideFieldPalettes() override;
    // ---- runopen: the temperature log and opening an experiment ----
    // One sample into the running document; the shared log gets it when its index starts an hour.
    void SampleTemperatures();
    // Drops the shared log's lines older than 31 days into its ".bak".
    void RotateTemperatureLog();
    // The acquired experiment's own log into the acquired document.
    void LoadTemperatureLog();
    // The open button (command 1035) and Ctrl+O in the acquired view.
    void OnOpenFile();
    // Opens an experiment file (".cex", any case) or an image set header (".ics") into the acquired
    // document, as the open button does once the file is chosen.
    void OpenAcquiredFile(const std::string& path);
    // Writes the acquired experiment back (headers, then the experiment file); 1 when written or
    // nothing to write.
    int SaveAcquiredExperiment();
    // 1 when every image set of the acquired document was found, else 0 after telling the user.
    int CheckAcquiredImageFiles();
    // Pads ".ids" files of old versions that lack the blocks of rounds a point missed.
    void RepairIdsFiles();
    // Reloads the acquired experiment after a blur correction.
    void ResetExperimentState();
    // The time of the next temperature sample (seconds since 1970).
    std::int64_t m_nextTemperatureSample = 0;
    // The acquired document emptied as a new experiment, before a file is read into it.
    void ResetAcquiredDocument();
    // Serialises the appends of the two logs (the round worker appends the experiment's) and guards
    // the last-written indexes, which only the appends and the start of a run touch.
    win::Mutex m_temperatureFileMutex;
    std::atomic<int> m_bTemperatureLogStarted{0};
    // ---- runengine: the run's lifecycle and round engine (TevokDlgRun.cpp) ----
    void FinishTimeLapse();
    void PauseTimeLapse();
    void AbortTimeLapse();
    int ResumeTimeLapse();
    void WritePointsCsv();
    void StartStreamRoundTimer();
    void WaitForNextRound();
    static DWORD RoundCaptureThreadProc(LPVOID param);
    static DWORD NextRoundThreadProc(LPVOID param);
    // The file a write error named (empty when none since the run started).
    std::string GetWriteErrorPath() const;
    // The confirmation window while the start shows it.
    ConfirmationDlg* GetRunConfirmation() const { return m_pRunConfirmDlg; }
    // For tests: called with "round" and the round's offset when a round starts (interface thread),
    // "capture" when the round worker begins, "wait" and the seconds left before each second of the
    // wait, and "skip" and the offset when a resume records an overdue round as skipped (workers).
    using RunHook = std::function<void(const char* event, int value)>;
    void SetRunHookForTest(RunHook hook);
    // For tests: decides whether each start of a round or wait worker succeeds.
    void SetRunWorkerStartHookForTest(RunWorkerSet::StartHook hook)
    {
        m_runWorkers.SetStartHookForTest(std::move(hook));
    }
    // ---- runcapture: round capture and stream rounds (TevokDlgCapture.cpp) ----
    // The two per-step workers (parameter: the main window); each leaves its result in its error flag.
    static DWORD MoveToPointThreadProc(LPVOID param);
    static DWORD ApplyCameraSettingThreadProc(LPVOID param);
    void StartStreamLive();
    void StopStreamLive();
    // How long a step waits for both of its workers, in clock milliseconds.
    static constexpr DWORD kStepWorkerWaitMs = 60000;
    // How often a plane or a stream frame is written before it counts as failed, and the pause between.
    static constexpr int kWriteAttempts = 100;
    static constexpr DWORD kWriteRetryMs = 50;
    // Device errors reported through WM_ROUND_CAPTURE_ERROR in the round being captured: after the
    // first the rest of the round is not executed, so a round reports one.
    std::atomic<int> m_nRoundErrors{0};
    // The record every stream frame copies (stream rounds).
    CRoundInfo m_roundStream;
    // Called by each per-step worker as it starts (0 the move, 1 the camera) and with the path of
    // every file that could not be written; for tests. Set before a run, never during one.
    std::function<void(int worker)> m_stepWorkerHookForTest;
    std::function<void(const std::string& path)> m_writeErrorHookForTest;
    // ---- run21: the saturation alert after a round or a stream ----
    // Refills the saturation alert when it is shown (any thread; the refill runs on the interface thread).
    void RefreshSaturationAlert();

    // ---- afblur: the contrast focus (TevokDlgAutofocus.cpp) and the blur correction run
    // (TevokDlgBlur.cpp) ----
    // The fine focus: a scan of +-AF_RANGE, the best step refined by the peak fit; the focus becomes
    // the Z origin. S_OK at once under TEST_SIMULATION. bErgo: the ergonomic controller is off meanwhile.
    HRESULT AdjustDishFocus(BOOL bErgo);
    // The wide focus of mark registration: +-AF_RANGE_WIDE, the best step as it is.
    HRESULT AdjustDishFocusWide(BOOL bErgo);
    // The time-lapse document's autofocus condition on the devices; bObservation also selects phase
    // contrast and the first objective.
    void ApplyAutofocusCondition(BOOL bObservation);
    HRESULT RunContrastFocus(BOOL bErgo, bool fine);
    // The blur run on its worker: 1 on success (the acquired document is the corrected one), 0 on
    // failure or cancel (the experiment read again from its file).
    int RunBlurCorrection();
    static DWORD BlurCorrectionThreadProc(LPVOID param);
    // The work at once on the interface thread, or sent there from the blur worker.
    void OnBlurOwnerThread(const std::function<void()>& work);
    void CreateBlurProgress();
    BlurProgressDlg* GetBlurProgress() const { return m_pBlurProgressDlg.get(); }
    std::unique_ptr<BlurProgressDlg> m_pBlurProgressDlg;
    std::unique_ptr<com::OwnerThreadCall> m_pBlurOwner;
    RunWorkerSet m_blurWorker;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnClose();
    afx_msg LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg void OnModeLive();
    afx_msg void OnModeSetting();
    afx_msg void OnModeInProcess();
    afx_msg void OnModeAcquired();
    afx_msg void OnOpen();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnTestClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg LRESULT OnPointsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectPoint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPanelUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPointsChangedAsync(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBusyState(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMarkRegistration(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWideFieldCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBlurCancel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartTemperatureLog(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeySave(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyOpen(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyNew(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeySelectAll(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyDeselectAll(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyDelete(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void AppendSystemMenuItems();
    void RefreshForDevice(int id);
    // The in-process panel in mode 2, the acquired panel in mode 3, else null.
    CWnd* ModePointPanel();
    CWnd* PanelWindowIfReal(PanelSlot slot);
    void ReadPlanSettings(const std::string& path);
    void ReadDividedDishSettings(const std::string& path);
    void WritePlanSettings(const std::string& path) const;
    void SetUpControls();
    void CreatePanels();
    // One function per panel: the lead adds the coming ones beside these.
    void CreateTemperaturePanel();
    void CreateTemperatureLog();
    void CreateSaturationAlert();
    void CreateLivePanel();
    void CreateModeSwitch();
    void CreateGuidePanel();
    void CreateSettingPanel();
    void CreateConditionPanel();
    void CreateMarkModePanel();
    void CreateInProcessPanel();
    void CreateAcquiredPanel();
    void CreateViewer();
    void CreatePointList();
    void CreateStatusWindow();
    // The wide-field side and browse panels (TevokDlgWideField.cpp), the mark registration bar
    // (TevokDlgMarkBar.cpp), the marker-seek view (TevokDlgMarkerSeek.cpp), the Z focus graph
    // (TevokDlgServices.cpp).
    void CreateWideFieldPanels();
    void CreateMarkBar();
    void CreateMarkerSeekView();
    void CreateFocusGraph();

public:
    // ---- marker seek (TevokDlgMarkerSeek.cpp), called by the mark registration bar ----
    // 0: the live panel, 1: the marker-seek view, inside mark registration.
    void ShowMarkerSeekView(int nView);
    // Leaves marker seek for live observation (mode 0).
    void EndMarkerSeek();
    // The bar's reset on entering mode 4: grid images cleared, Z offset count ADJUST_STEPS, result 0,
    // capture state 0.
    void ResetMarkerSeek();

private:
    void CreatePlaceholder(PanelSlot slot);
    CWnd* ParentOf(const PanelPlace& place);
    void Place(CWnd& window, const PanelPlace& place);
    void ArrangeMode(int mode);
    void ShowPanelOf(PanelSlot slot);
    void HidePanelOf(PanelSlot slot);
    void RunPreferences();
    // The condition panel's refresh from the devices, when it is there.
    void UpdateConditionPanel();
    void SetConditionTarget(int point);
    void ArchiveFinishedRun();
    void EmptyRunForNewExperiment();
    CObCondition& Preset(int objective, int channel, int table);
    void CheckScreenshotHook();

    std::array<ParameterWatchWnd, kWatcherCount> m_watchers;
    CHoverButton m_btnLoad;
    CStatic m_frame;
    CColorStatic m_msgLabel;
    CBitmapCheckButton m_btnModeAcquired;
    CBitmapCheckButton m_btnModeInProcess;
    CBitmapCheckButton m_btnModeNewSetting;
    CBitmapCheckButton m_btnModeLive;
    HCURSOR m_hCursor = nullptr;
    HICON m_hIcon = nullptr;
    BOOL m_bSettingDocClean = 1;
    BOOL m_bChannelChanged = FALSE;
    BOOL m_bObjectiveChanged = FALSE;
    int m_nSelectedRow = -1;
    UINT_PTR m_hTemperatureTimer = 0;
    UINT_PTR m_hStreamRoundTimer = 0;
    UINT_PTR m_hScreenshotTimer = 0;
    CBitmap m_bmpFrameFull;
    CBitmap m_bmpFrameNarrow;
    int m_nTemperatureLogIndex = -1;
    int m_nTemperatureRunIndex = -1;
    struct PresetBackup {
        CObCondition conditions[3][3];
        int x = 0, y = 0, z = 0;
    } m_presetBackup;
    int m_savedObjective = 1;
    int m_savedObservationMode = 1;
    std::vector<CFilterBlock> m_filterBlocks;

    std::unique_ptr<TemperatureDlg> m_pTemperatureDlg;
    std::unique_ptr<TemperatureLogDlg> m_pTemperatureLogDlg;
    std::unique_ptr<SaturationAlertDlg> m_pSaturationDlg;
    std::unique_ptr<LiveDlg> m_pLiveDlg;
    std::unique_ptr<ModeSwitchDlg> m_pModeSwitchDlg;
    std::unique_ptr<GuideDlg> m_pGuideDlg;
    std::unique_ptr<TimeLapseSettingDlg> m_pSettingDlg;
    std::unique_ptr<ConditionPanelDlg> m_pConditionDlg;
    std::unique_ptr<MarkModePanelDlg> m_pMarkModeDlg;
    std::unique_ptr<InProcessPanelDlg> m_pInProcessDlg;
    std::unique_ptr<AcquiredPanelDlg> m_pAcquiredDlg;
    std::unique_ptr<CImageViewerDlg> m_pViewerDlg;
    std::unique_ptr<PointTextListDlg> m_pPointListDlg;
    std::unique_ptr<CStatusMessageDlg> m_pStatusDlg;
    std::array<std::unique_ptr<CStatic>, kPanelSlotCount> m_placeholders;
    std::array<CWnd*, kPanelSlotCount> m_slots{};

public:
    // ---- strip: the capture strip of live observation (TevokDlgCaptureStrip.cpp) ----
    CCaptureStripDlg* GetCaptureStrip() const { return m_pCaptureStrip.get(); }

private:
    void CreateCaptureStrip();
    std::unique_ptr<CaptureStripHost> m_pStripHost;
    std::unique_ptr<CCaptureStripDlg> m_pCaptureStrip;

    // ---- runengine: the catch-up, the write error and the workers ----
    enum CatchUpEnd : DWORD { CatchUpWaiting, CatchUpFinished, CatchUpAborted, CatchUpPaused };
    static DWORD CatchUpThreadProc(LPVOID param);
    DWORD CatchUp();
    bool IsStreamRun() const;
    // The round boundary's ends: finished, aborted, paused.
    void EndRunFinished();
    void EndRunAborted();
    void EndRunPaused();
    // A round or wait worker that could not be started ends the run as aborted, reported.
    void EndRunWorkerRefused();
    bool StartWaitWorker();
    void RunHookCall(const char* event, int value);
    BOOL SaveRunDocument();
    ConfirmationDlg* m_pRunConfirmDlg = nullptr;
    mutable win::Mutex m_runMutex;
    std::string m_writeErrorPath TEVOK_GUARDED_BY(m_runMutex);
    RunHook m_runHook TEVOK_GUARDED_BY(m_runMutex);
    // Last: its destructor waits for the workers while everything they use still exists.
    RunWorkerSet m_runWorkers;
    // ---- runcapture: round capture and stream rounds (TevokDlgCapture.cpp) ----
    struct StreamFrame {
        CIcsImageFile::Frame pixels;
        std::int64_t time = 0;
        long saturation = 0;
    };
    // Starts both workers of a step and waits for them; false when one failed or did not end in time.
    bool RunStepWorkers();
    // Waits for the workers a step left running; a round ends only after them.
    void JoinStepWorkers();
    void CaptureStep(CIcsImageFile& ics, int point, int z, int image, int zCount, bool singleImage);
    HRESULT ReadSnapshot(long* size, CIcsImageFile::Frame& slot, BOOL fluorescence);
    void ReportRoundError();
    // One Z plane of a point into its sets, with retries; a plane that still fails is a write error.
    void WritePlane(CIcsImageFile& ics, int round, int point, int plane);
    void WriteFailed(const std::string& path);
    void SaveRunExperiment();
    void ShowRunStatus(int kind, const std::string& text);
    void StampResumeTime(int round, int point);
    void MarkPointNotExecuted(int round, int point);
    bool PointExecuted(int round, int point);
    // Frames the camera delivered in a stream, written by the round worker.
    void WriteStreamFrames();
    std::string FirstImageIdsPath(int round, int point);
    HANDLE m_hMoveWorker = nullptr;
    HANDLE m_hCameraWorker = nullptr;
    std::unique_ptr<CameraEventSink> m_pStreamSink;
    win::Mutex m_streamMutex;
    std::vector<StreamFrame> m_streamFrames TEVOK_GUARDED_BY(m_streamMutex);
    std::atomic<int> m_bStreamRecording{0};
    // Made with the window, on the interface thread: the stream's sink lives there, where the
    // camera raises its events, so it is never destroyed while it delivers one.
    std::unique_ptr<com::OwnerThreadCall> m_pInterfaceCall = std::make_unique<com::OwnerThreadCall>();
    // ---- viewer: the panels' dialogs the image viewer runs (its ratio, filter, colour and comment dialogs) ----
    ViewerDialogRunner m_viewerDialogs{this};
    // ---- wfview: the wide-field view, its host and the devices of its tiling capture
    // (TevokDlgWideField.cpp) ----
    class WideFieldBridge;
    struct WideFieldParts;
    struct WideFieldPartsDeleter {
        void operator()(WideFieldParts* parts) const;
    };
    void CreateWideFieldView();
    // Before a time-lapse run: every cell taken again, every tile and cache file deleted.
    void DiscardWideFieldTiles();
    // Outside a capture: the shown well follows the dish, and the view repaints.
    void RefreshWideFieldView();
    void InvalidateWideFieldView();
    BOOL IsWideFieldBrowsing() const;
    // The wide-field capture thread's end (0x466): the capture state ends half a second later.
    afx_msg LRESULT OnCaptureComplete(WPARAM wParam, LPARAM lParam);
    std::unique_ptr<WideFieldParts, WideFieldPartsDeleter> m_wideField;
    WideFieldDlg* m_pWideFieldDlg = nullptr;
    // ---- viewer27: the Z focus graph (TevokDlgServices.cpp) ----
public:
    CFocusGraphDlg* GetFocusGraph() const { return m_pFocusGraph.get(); }

private:
    // Made hidden at start; ShowFocusGraph shows and hides it.
    std::unique_ptr<CFocusGraphDlg> m_pFocusGraph;

public:
    // ---- seek24: the marker-seek view, its bridge and the mark bar it reports to
    // (TevokDlgMarkerSeek.cpp) ----
    WideFieldAFDlg* GetMarkerSeekView() const { return m_pWideFieldAFDlg; }
    // The view's capture state (0 none, 1 capturing, 2 captured); 2 is the mark bar's seek flag.
    int GetMarkerSeekState() const;
    // The device watchers' refresh of the view while it is shown.
    void RefreshMarkerSeekView();

private:
    class MarkerSeekBridge;
    struct MarkerSeekParts;
    struct MarkerSeekPartsDeleter {
        void operator()(MarkerSeekParts* parts) const;
    };
    // The bar's side the seek reports to; null while the bar does not offer it.
    MarkSeekBar* MarkBar();
    std::unique_ptr<MarkerSeekParts, MarkerSeekPartsDeleter> m_markerSeek;
    WideFieldAFDlg* m_pWideFieldAFDlg = nullptr;

public:
    // ---- mark24: the mark registration bar of mode 4 (TevokDlgMarkBar.cpp) ----
    // Null until the panels are made.
    MarkRegistrationBar* GetMarkBar() const { return m_pMarkBar.get(); }

private:
    std::unique_ptr<MarkRegistrationBar> m_pMarkBar;

public:
    // ---- wfslots25: the wide-field browse and side panels (TevokDlgWideField.cpp) ----
    WideFieldBrowseDlg* GetWideFieldBrowsePanel() { return m_pWideFieldBrowseDlg; }
    // Tests: the continuous-capture state as each tile frame is taken and as the capture's end is
    // handled (before the end resets it).
    std::function<void(int)> m_wideFieldCaptureHookForTest;

private:
    WideFieldParts& WideFieldPartsOf();
    // The side panel's channels, stage read-outs and well from the devices; onlyShown skips a hidden panel.
    void UpdateWideFieldPanel(bool onlyShown);
    // 0x659's button states (3..7, 10, 11) for the browse panel.
    void RouteToWideFieldBrowsePanel(WPARAM wParam, LPARAM lParam);
    WideFieldBrowseDlg* m_pWideFieldBrowseDlg = nullptr;
    WideFieldPanelDlg* m_pWideFieldPanelDlg = nullptr;
};

// Test hooks of the real program (TEVOK_TEST_HOOKS), as the application reads them.
bool MainWindowTestHook(const char* word);
