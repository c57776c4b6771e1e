// The panels' stand-in for the main window: every call is recorded by name with its numeric
// arguments, queries answer from a table the test fills, the sibling panels, documents and device
// wrappers are the real objects a test hands it, and RunThreadAndWait runs its worker for real.
#pragma once

#include "MainWindowServices.h"

#include "model/FilterBlock.h"

#include "win/ThreadSafety.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class PanelServicesDouble : public CMainWindowServices {
public:
    struct Call {
        std::string name;
        std::vector<long long> args;
        bool operator==(const Call&) const = default;
    };

    // Answers by call name ("GetMode", "GetSelectedRow", "RequestPauseTimeLapse", ...); 0 when unset.
    std::map<std::string, long long> answers;
    // Run when a call of that name is made, after it is recorded (for example a sibling's reaction).
    std::map<std::string, std::function<void()>> reactions;

    // What the getters hand out; the test owns the objects.
    CWnd* mainWnd = nullptr;
    CWnd* captureStrip = nullptr;
    CExperimentDoc* settingDocument = nullptr;
    CExperimentDoc* inProcessDocument = nullptr;
    CExperimentDoc* acquiredDocument = nullptr;
    CExperimentDoc* liveDocument = nullptr;
    CStatusMessageDlg* statusWindow = nullptr;
    CImageViewerDlg* imageViewer = nullptr;
    TransformParam* transform = nullptr;
    CameraControl* camera = nullptr;
    MicroscopeControl* microscope = nullptr;
    LiveDlg* livePanel = nullptr;
    ConditionPanelDlg* conditionPanel = nullptr;
    MarkModePanelDlg* markModePanel = nullptr;
    ModeSwitchDlg* modeSwitch = nullptr;
    TimeLapseSettingDlg* settingPanel = nullptr;
    GuideDlg* guidePanel = nullptr;
    WideFieldDlg* wideFieldView = nullptr;
    WideFieldPanelDlg* wideFieldPanel = nullptr;
    InProcessPanelDlg* inProcessPanel = nullptr;
    AcquiredPanelDlg* acquiredPanel = nullptr;
    HCURSOR stageCursor = nullptr;
    std::vector<CFilterBlock> filterBlocks;
    // The modal editors' answers: TRUE returns the choice.
    BOOL toneCurveOk = FALSE;
    ToneCurveChoice toneCurveChoice;
    BOOL screeningOk = FALSE;
    ScreeningChoice screeningChoice;

    // Plain state the main window keeps: set by the setters, read by the getters (and recorded).
    int selectedRow = -1;
    BOOL channelChanged = FALSE;
    BOOL objectiveChanged = FALSE;
    // The wide-field view's zoom and channel mask: the setters store what they are given (before
    // the call's reaction, which may stand for a view that keeps its own).
    int wideFieldZoom = 100;
    int wideFieldChannelMask = 0x001;

    // The calls made so far; safe to read while a worker of RunThreadAndWait records.
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void Clear();

    // AcquisitionServices
    int GetMode() const override;
    CExperimentDoc* GetInProcessDocument() override;
    CExperimentDoc* GetAcquiredDocument() override;
    CExperimentDoc* GetLiveDocument() override;
    CStatusMessageDlg* GetStatusWindow() override;
    CImageViewerDlg* GetImageViewer() override;
    LRESULT SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetSelectedPointIndex() override;
    void LimitDisplayedPoints() override;
    void ShowFocusGraph(int kind, int pointNumber, int objective) override;
    void AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes) override;
    TransformParam* GetCurrentTransformParam(int table, int index) override;
    int GetCurrentWell() override;
    BOOL IsLiveObservation() override;
    BOOL IsOpenInProcessView(const std::string& path) override;
    BOOL IsOpenInAcquiredView(const std::string& path) override;
    void MoveToDishPosition(int well, int x, int y, int z, int flags) override;
    void ChangeMode(int mode) override;
    BOOL AppendColorBar(const CxImage& image, CxImage* out, COLORREF background) override;
    int GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2,
                             int plane) override;

    // CMainWindowServices
    CWnd* GetMainWnd() override;
    CWnd* GetCaptureStripWnd() override;
    CExperimentDoc* GetSettingDocument() override;
    void ChangeMode(int mode, int flag) override;
    BOOL GetChannelChanged() override;
    void SetChannelChanged(BOOL changed) override;
    BOOL GetObjectiveChanged() override;
    void SetObjectiveChanged(BOOL changed) override;
    HCURSOR GetStageCursor() override;
    std::vector<CFilterBlock>& GetFilterBlocks() override;
    int GetSelectedRow() override;
    void SetSelectedRow(int row) override;
    BOOL IsWideFieldShown() override;
    int GetWideFieldObjective() override;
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
    CameraControl* GetCamera() override;
    MicroscopeControl* GetMicroscope() override;
    BOOL UpdateWideFieldRegisterState(BOOL flag) override;
    void SetWideFieldZoom(int percent) override;
    void SetWideFieldChannelMask(int mask) override;
    LiveDlg* GetLivePanel() override;
    ConditionPanelDlg* GetConditionPanel() override;
    MarkModePanelDlg* GetMarkModePanel() override;
    ModeSwitchDlg* GetModeSwitch() override;
    TimeLapseSettingDlg* GetSettingPanel() override;
    GuideDlg* GetGuidePanel() override;
    WideFieldDlg* GetWideFieldView() override;
    WideFieldPanelDlg* GetWideFieldPanel() override;
    InProcessPanelDlg* GetInProcessPanel() override;
    AcquiredPanelDlg* GetAcquiredPanel() override;
    void SetAcquiredPanelNames() override;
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
    int GetWideFieldZoom() override;
    int GetWideFieldChannelMask() override;
    void ReapplyWideFieldPalettes() override;

protected:
    long long Answer(const std::string& name) const;
    void Record(std::string name, std::vector<long long> args = {}) const;

private:
    mutable win::Mutex m_lock;
    mutable std::vector<Call> m_calls TEVOK_GUARDED_BY(m_lock);
};
