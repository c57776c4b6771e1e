// What the observation and setup panels ask of the main window, of the image viewer it hosts and of
// the export dialogs. The main window implements it; tests stand a recording double in for it.
// The viewer's own needs (AcquisitionServices) are part of it, so one object serves both.
//
// Threads: every call is made on the interface thread, except that RunThreadAndWait runs its
// procedure on a worker while the interface thread pumps messages.
#pragma once

#include "AcquisitionServices.h"

#include "win/Sync.h"

#include <cstdint>
#include <vector>

class CameraControl;
class MicroscopeControl;
class CFilterBlock;
class CWnd;

// Sibling panels, reached through the main window's members.
class LiveDlg;
class ConditionPanelDlg;
class MarkModePanelDlg;
class ModeSwitchDlg;
class TimeLapseSettingDlg;
class GuideDlg;
class WideFieldDlg;
class WideFieldPanelDlg;
class InProcessPanelDlg;
class AcquiredPanelDlg;

// Messages of the main window that the panels send, post or receive.
constexpr UINT WM_PANEL_UPDATE = 0x405;
constexpr UINT WM_POINTS_CHANGED_ASYNC = 0x406;
constexpr UINT WM_WIDEFIELD_COMMAND = 0x659;
constexpr UINT WM_TEVOK_CLEAR_SETTING = 0x65B;
constexpr UINT WM_BUSY_STATE = 0x661;
constexpr UINT WM_MARK_REGISTRATION = 0x662;

// WM_WIDEFIELD_COMMAND's wParam that registers the wide-field view's selected cells as points.
constexpr WPARAM kWideFieldRegisterCells = 8;

// The stage cursor's resource id.
constexpr UINT IDC_STAGE_CURSOR = 824;

// The viewer's view modes.
constexpr int kViewChannels = 0;
constexpr int kViewPoints = 1;

// What a modal display editor returned.
struct ToneCurveChoice {
    BOOL histogram = FALSE;
    int low = 0;
    int high = 0;
    int min = 0;
    int max = 0;
};
struct ScreeningChoice {
    BOOL screening = FALSE;
    int low = 0;
    int high = 0;
};

class CMainWindowServices : public AcquisitionServices {
public:
    using AcquisitionServices::ChangeMode;
    using AcquisitionServices::GetCurrentTransformParam;

    // ---- The main window itself -------------------------------------------------------------
    // The main window's own window (parent of message boxes, the window RunThreadAndWait disables).
    virtual CWnd* GetMainWnd() = 0;
    // The capture strip, whose queued mouse messages a registration discards; may be null.
    virtual CWnd* GetCaptureStripWnd() = 0;
    // The document mode 1 edits (the plan of the next time-lapse).
    virtual CExperimentDoc* GetSettingDocument() = 0;

    // ---- Mode and flags ---------------------------------------------------------------------
    // Switches the mode (0..4); the live panel passes 4 and then 1 for mark registration.
    virtual void ChangeMode(int mode, int flag) = 0;
    // Set by the main window on a channel or objective change, cleared by the condition panel when
    // it has applied the change.
    virtual BOOL GetChannelChanged() = 0;
    virtual void SetChannelChanged(BOOL changed) = 0;
    virtual BOOL GetObjectiveChanged() = 0;
    virtual void SetObjectiveChanged(BOOL changed) = 0;
    // The cursor shown over a live image that moves the stage (resource IDC_STAGE_CURSOR).
    virtual HCURSOR GetStageCursor() = 0;
    // The filter-block table; its size is the count of blocks in use.
    virtual std::vector<CFilterBlock>& GetFilterBlocks() = 0;
    // The selected row of the setting point list, -1 for none.
    virtual int GetSelectedRow() = 0;
    virtual void SetSelectedRow(int row) = 0;
    // Whether the wide-field view is shown, and its objective (1..3).
    virtual BOOL IsWideFieldShown() = 0;
    virtual int GetWideFieldObjective() = 0;

    // ---- Operations ---------------------------------------------------------------------------
    // Selects a point (0-based) in all panels; with move, applies its presets and moves dish and
    // stage there. An index out of range clears the selection.
    virtual void SelectPoint(int index, BOOL move) = 0;
    // The tone of the current objective and observation mode; both outputs optional.
    virtual TransformParam* GetCurrentTransformParam(int* objective, int* mode) = 0;
    // Well 1..4 on the four-compartment dish; the other three are 0.
    virtual void SendDish(int well, int a, int b, int c) = 0;
    // Busy suspends the device refresh; clearing it reads the devices again and refreshes the panels.
    virtual void SetDeviceBusy(BOOL busy) = 0;
    virtual void TurnLightOn() = 0;
    virtual void TurnLightOff() = 0;
    virtual void ClearMessageText() = 0;
    virtual void ClearPresetFixedZ() = 0;
    virtual void BackupObservationPresets() = 0;
    virtual void AdaptResolutionsToCamera() = 0;
    virtual void SyncRoundRecordsWithPoints() = 0;
    virtual void SyncPresetResolutions(int resolutionIndex, int objective) = 0;
    // 0 live observation, 1 the wide-field view.
    virtual void ShowWideField(int view) = 0;
    virtual void StartTimeLapse() = 0;
    // 0 when the user said No, else 1.
    virtual int RequestPauseTimeLapse() = 0;
    virtual int RequestAbortTimeLapse() = 0;
    virtual void ShowSaturationAlert(int show) = 0;
    virtual void ShowTemperatureLog(int source) = 0;
    virtual void StartBlurCorrection() = 0;
    // Runs proc(param) on a worker created suspended and then resumed, with `window` disabled and
    // messages pumped until it ends; returns the worker's exit code. RunWorkerAndWait does it.
    virtual DWORD RunThreadAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param) = 0;
    virtual BOOL PostMainMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // ---- Devices ------------------------------------------------------------------------------
    virtual CameraControl* GetCamera() = 0;
    virtual MicroscopeControl* GetMicroscope() = 0;

    // ---- Wide-field view ----------------------------------------------------------------------
    // Checks again whether the view's selected area can be registered; TRUE when it can.
    virtual BOOL UpdateWideFieldRegisterState(BOOL flag) = 0;
    // 100 fit, 200, 400, 1200..8000.
    virtual void SetWideFieldZoom(int percent) = 0;
    // Bits 0x001 Ph, 0x010 FL1, 0x100 FL2.
    virtual void SetWideFieldChannelMask(int mask) = 0;

    // ---- Sibling panels (null while the main window has none) ---------------------------------
    virtual LiveDlg* GetLivePanel() = 0;
    virtual ConditionPanelDlg* GetConditionPanel() = 0;
    virtual MarkModePanelDlg* GetMarkModePanel() = 0;
    virtual ModeSwitchDlg* GetModeSwitch() = 0;
    virtual TimeLapseSettingDlg* GetSettingPanel() = 0;
    virtual GuideDlg* GetGuidePanel() = 0;
    virtual WideFieldDlg* GetWideFieldView() = 0;
    virtual WideFieldPanelDlg* GetWideFieldPanel() = 0;
    virtual InProcessPanelDlg* GetInProcessPanel() = 0;
    virtual AcquiredPanelDlg* GetAcquiredPanel() = 0;
    // Rewrites the acquired panel's sample and cell labels from its document.
    virtual void SetAcquiredPanelNames() = 0;

    // ---- The image viewer ---------------------------------------------------------------------
    // The round the time slider shows; may be -1 or beyond the captured rounds.
    virtual int GetViewerCurrentRound() = 0;
    // kViewChannels or kViewPoints.
    virtual int GetViewerViewMode() = 0;
    // 0 FL1/FL2, 1 FL2/FL1, for the current view.
    virtual int GetViewerRatioDirection() = 0;
    virtual void ViewerAbortCalculation() = 0;
    virtual void ViewerTogglePlayback(BOOL stop) = 0;
    // FALSE when no point is shown; the frames may be null.
    virtual BOOL ViewerGetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                                        const std::uint16_t*& fl2) = 0;
    // The two modal display editors over an 8-bit bottom-up image, starting from `tone`; TRUE on OK
    // with the choice filled in.
    virtual BOOL EditToneCurve(const TransformParam& tone, int width, int height, const BYTE* pixels,
                               ToneCurveChoice& choice) = 0;
    virtual BOOL EditScreening(const TransformParam& tone, int width, int height, const BYTE* pixels,
                               ScreeningChoice& choice) = 0;

    // ---- Export -------------------------------------------------------------------------------
    // "Save image" over a document; its result is not used.
    virtual void RunSaveImageDialog(CExperimentDoc* document) = 0;
    // "Save settings" with the calling panel as parent; it saves the current condition itself.
    virtual void RunSaveSettingsDialog(CWnd* parent, CExperimentDoc* document, int objective, int channel) = 0;
    // 3 prints from the acquired document, anything else from the running one.
    virtual void PrintImages(int source) = 0;

    // ---- Added by the stage and observation controls ------------------------------------------
    // On the four-compartment dish, when the main window allows it, shows status code 10 and sends
    // the current well to the dish again (the mode switch calls it once after each show).
    virtual void OnWellTimer() = 0;

    // ---- Added by the wide-field side panel -----------------------------------------------------
    // The view's zoom (100 fit, 200, 400, 1200..8000) and displayed channel mask as the view holds
    // them, so that the panel's radios follow what the view accepted.
    virtual int GetWideFieldZoom() = 0;
    virtual int GetWideFieldChannelMask() = 0;
    // The view builds its palettes again for its current mask (after a channel colour changed).
    virtual void ReapplyWideFieldPalettes() = 0;
};

// The real RunThreadAndWait: worker created suspended, then resumed; `window` disabled meanwhile
// (when given) and messages dispatched until the worker ends. ~0u when the worker cannot start.
DWORD RunWorkerAndWait(CWnd* window, LPTHREAD_START_ROUTINE proc, LPVOID param);
