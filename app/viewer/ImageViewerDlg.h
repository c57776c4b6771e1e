// The time-lapse image viewer panel of the main window: one round of the in-process or acquired
// experiment at a time, in four small panes or one enlarged pane, as up to four points side by side
// (Points view) or one point's channels side by side (Channels view).
//
// Threads: the interface thread owns every member. The document's lists are read only under the
// document lock; a refresh copies the records it needs and reads frames after the lock is released.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "ImagePaneWnd.h"
#include "SmallControls.h"
#include "ViewerPlayback.h"
#include "ViewerTimeStrip.h"
#include "ViewerZoom.h"

#include "model/IcsImageFile.h"
#include "model/ObROI.h"
#include "model/RoundPoint.h"

#include <array>
#include <atomic>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class AcquisitionServices;
class ViewerDialogs;
class ViewerFrameSource;
class ICalculationStatus;
class CxImage;
class TransformParam;

// Channel words: the channels an image at a channel index contains.
constexpr int kWordPh = 0x001;
constexpr int kWordFl1 = 0x010;
constexpr int kWordFl2 = 0x100;
constexpr int kWordRatio = 0x110;

// One set of channel switches (Ph, FL1, FL2, Ratio).
struct ChannelSwitches {
    bool ph = false;
    bool fl1 = false;
    bool fl2 = false;
    bool ratio = false;
    bool AnyChannel() const { return ph || fl1 || fl2; }
    void Clear() { *this = ChannelSwitches(); }
};

// The code the export pages take for a set of switches: 1 Ph, 2 FL1, 3 FL2, 4 Ph+FL1, 5 Ph+FL2,
// 6 FL1+FL2, 7 all three, -1 none; with the ratio 8 + 2k + d (k that code or 0, d the direction).
int ChannelSelectionCode(const ChannelSwitches& switches, int ratioDirection);

// A filter wavelength text as the viewer stores it: below 300 0, from 900 on 900.
int ViewerStoredWavelength(const std::string& text);

class CImageViewerDlg : public CBaseDialog {
public:
    explicit CImageViewerDlg(CWnd* parent = nullptr);
    ~CImageViewerDlg() override;

    // Set by the main window before the panel is created; not owned.
    AcquisitionServices* m_pMain = nullptr;

    void OnShowPanel() override;
    void OnHidePanel() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The one refresh after every change: -1 every pane, 0..3 that pane.
    void UpdateDisplay(int pane);
    void AbortCalculation();
    // The time-course graph over the whole experiment as a picture of width x height (the intensity
    // table's graph); any thread. False when the viewer has no graph.
    bool RenderTimeGraph(CxImage* image, int width, int height);

    // What printing, the exports and the tools read of what the panel shows.
    CxImage* GetPaneImage(int pane) const;
    void GetChannelFlags(int& ph, int& fl1, int& fl2, int& ratio, int& direction) const;
    int GetChannelSelectionCode() const;
    // The objective the panes show (1..3; -1 before a point is displayed).
    int GetCurrentObjective() const { return m_objective; }
    int GetZIndex() const;
    // False when no point is displayed. The frames are the slot's last raw FL1 and FL2 (may be null).
    BOOL GetImageGeometry(CSize& fullSize, int& width, int& height, const std::uint16_t*& fl1Frame,
                          const std::uint16_t*& fl2Frame) const;

    // Layouts and views.
    void RefreshLayout(bool layoutChanged);
    void SwitchToChannelsView();
    void SwitchToPointsView();
    void RefreshSliderRange();
    void HighlightPane(int pane);
    void ResetToolButtons();
    void ObjectiveFallback();

    // Zoom (ViewerZoom.h computes).
    void SetZoomPercent(int percent);
    int FitPercent() const;
    void RemapZoomIndex(bool layoutChanged);
    void ApplyZoomIndex();
    CRect GetImageRect() const;
    CRect GetPaneArea(int pane) const;

    // Stream experiments: rebuilds the block lists; with moveToLastStart the current round becomes
    // the last block start.
    void RebuildStreamBlocks(bool moveToLastStart);
    bool IsStreamExperiment() const;

    // Objective queries over the first round's entries of the displayed points.
    int FirstDisplayedPoint() const;
    int FirstObjectiveOfDisplayed() const;
    bool DisplayedHasObjective(int objective) const;
    void RebuildDisplayedPoints();
    void CheckObjectiveButton(int objective);

    // The panel's picture buttons by control id; null for any other id.
    CBitmapCheckButton* CheckButton(int id) const;
    CHoverButton* HoverButton(int id) const;
    bool IsChecked(int id) const;
    void ShowItem(int id, bool show);
    void CheckItem(int id, bool check);
    bool IsShown(int id) const;

    // What a pane draws besides its image, copied from the document under its lock.
    struct PaneOverlay {
        bool hasPoint = false;
        // Resolution code of the point's first condition with the current objective (-1: none).
        int nominalCode = -1;
        bool drawRois = false;
        std::vector<CObROI> rois;
        int currentRoi = -1;
        // 1-based number of the ROI of the last ratio calculation when it belongs here, else 0.
        int calculatedRoi = 0;
        bool clipOn = false;
        bool clipSelected = false;
        CObROI clipRect;
        bool capturing = false;
        int cameraKind = 0;
        int nosepieceKind = 0;
    };
    PaneOverlay GetPaneOverlay(int pane) const;
    // The displayed point (0-based) a pane shows, -1 when none.
    int PanePoint(int pane) const;

    // ---- Ratio calculation (ImageViewerCalculate.cpp) ----
    // What a press of "Calculate" fixes: point (0-based, -1 none displayed), Z, objective, direction.
    struct CalculationArgs {
        int point = -1;
        int z = 0;
        int objective = 0;
        int direction = 0;
    };
    CalculationArgs ChooseCalculation() const;
    void OnCalculate();
    // Enables 812 when no capture is busy, no calculation runs and the chosen point has a selected
    // ROI on the current objective.
    void UpdateCalculateButton();
    // True while the worker thread lives (its end not yet waited for).
    bool IsCalculationThreadAlive() const { return m_calcThread.joinable(); }

    // ---- ROIs and clippings (ImageViewerRois.cpp). Panes here: 1..4 the small ones, 5 the enlarged. ----
    // The pane under a point of the panel's client area, 0 for none.
    int PaneFromPoint(CPoint client) const;
    CPoint ToPaneCoordinates(int pane, CPoint client) const;
    CPoint PaneToImage(int pane, CSize image, CPoint panePoint) const;
    // Resolution code of the pane's point's first condition with the current objective (0: no point).
    int GetPaneResolution(int pane) const;
    CSize GetPaneFrameSize(int pane) const;
    // The pane's point (0-based, -1 none) and its 1-based number.
    int GetPanePoint(int pane, int* number = nullptr) const;
    // A copy of the current round's entry of the pane's point; false when there is none.
    bool GetPaneRoundPoint(int pane, CRoundPoint& entry, int* number = nullptr) const;
    void RedrawPanes(int pane, bool now);
    int HitTestClipping(CPoint image, int point) const;
    int HitTestRois(CPoint image, int point, int& index) const;
    // Arrow keys and Delete on the selected ROI or clipping.
    void NudgeSelection(int vk);
    void DeleteSelection();
    void ClearRoiSelection();
    // Scroll positions that keep the grabbed image pixel under the mouse; true when they changed.
    bool PanToPoint(int pane, CSize image, CPoint panePoint);
    void ShowPixelValues(int pane, CSize image, CPoint imagePoint);
    // ---- Pane mouse input and mouse modes (ImageViewerMouse.cpp) ----
    void OnClipping();
    void OnScrollImage();
    // A press in a pane: n, -n when the pane has no point or image, 0 outside every pane.
    int PanePress(CPoint client);
    CxImage* PaneImage(int pane) const;
    CSize PaneImageSize(int pane) const;
    // Marks the point's clipping of the current objective selected, every other one not (-1: none).
    void SetClipMarks(int point);
    bool DragTarget(int point, CObROI& rect) const;
    void DragTo(CPoint client);
    void ClearAllClippings();
    void ScrollLargePane(int barId, UINT code, UINT pos);
    // Mouse messages of the panes' windows handled as the panel's; false for any other message.
    bool RouteViewerMouse(MSG& msg);
    afx_msg void OnLButtonDown(UINT flags, CPoint client);
    afx_msg void OnLButtonUp(UINT flags, CPoint client);
    afx_msg void OnRButtonDown(UINT flags, CPoint client);
    afx_msg void OnMouseMove(UINT flags, CPoint client);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    bool m_panMode = false;
    bool m_panDrag = false;
    bool m_newRoi = false;
    CPoint m_dragCurrent{-1, -1};
    CObROI m_dragStartRect;

    bool m_clippingMode = false;
    bool m_roiSelected = false;
    int m_roiPane = 0;
    CObROI m_nudgeBackup;
    bool m_buttonHeld = false;
    int m_dragKind = 0;
    // Image pixels where the drag started.
    CPoint m_dragStart;

    // ---- Time strip (ImageViewerTimeStrip.cpp) ----
    void RebuildMarkIcons();
    void RebuildTimeCursor();
    void ShowRangeMarkers(bool closed, int a, int b);
    void DestroyRangeMarkers();
    // Adds or removes the stimulation at the current round.
    void ToggleStimulationMark();
    // Clicks on the mark strips; false when the message is not for a strip.
    bool OnMarkStripClick(const MSG& msg);
    bool OnMarkStripRightClick(const MSG& msg);
    // "MR", the mark menu's "&Edit" and "&Delete", and the stimulation-key choices; false for others.
    bool OnMarkCommand(int id);
    void OnMarkRegister();
    void OnEditMark();
    void OnDeleteMark();
    // Writes the tables into the document and places the icons again.
    void StoreMarks();
    CMarkTables m_markTables;
    // 0 the upper strip (846), 1 the lower (823).
    std::unique_ptr<CMarkStripWnd> m_markStrips[2];
    std::unique_ptr<CTimeCursorWnd> m_timeCursor;
    // 0 the bar (strip 881), 1 the letters (strip 882).
    std::unique_ptr<CRangeMarkerWnd> m_rangeMarkers[2];
    // The mark menu's target: a user mark or a stimulation (the other -1).
    int m_menuMark = -1;
    int m_menuStimulation = -1;

    // ---- Playback (ImageViewerPlayback.cpp; the state machine is ViewerPlayback) ----
    void StopPlayback();
    void TogglePlayback(BOOL force);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    static std::unique_ptr<PlaybackHost> MakePlaybackHost(CImageViewerDlg& viewer);
    std::unique_ptr<PlaybackHost> m_playbackHost;
    std::unique_ptr<ViewerPlayback> m_playback;

    // ---- Pane display tools (ImageViewerTools.cpp) ----
    // What a single-channel tool acts on: the record (in the document's point list, which only the
    // interface thread changes), its channel, its condition's resolution code and the 0-based point.
    struct PaneToolTarget {
        TransformParam* record = nullptr;
        int channel = 0;
        int resolution = 0;
        int point = -1;
    };
    bool FindPaneTool(int pane, bool fluorescenceOnly, PaneToolTarget& target);
    // The 0-based point of a tool column (4 the large pane); -1 when none.
    int ToolPoint(int column) const;
    // The tool buttons and "Z focus graph"; false for any other id.
    bool OnPaneTool(int id);
    bool AutoAdjust(const CxImage& image, TransformParam& p);
    bool EditPaneToneCurve(const CxImage& image, const PaneToolTarget& target);
    bool EditPaneScreening(const CxImage& image, const PaneToolTarget& target);
    // The point's mixed-image tone curves over the current round's frames (0-based point).
    void EditMixedToneCurve(int point);
    void OnZFocusGraph();

    // ---- View, zoom, objective, channel, spread and Z-stack controls (ImageViewerControls.cpp) ----
    // The panels' dialogs, set by the main window; not owned. Without it no dialog opens.
    ViewerDialogs* m_pDialogs = nullptr;
    // Commands and notifications of these controls; false for any other.
    bool OnViewControl(int id, int code);
    void OnViewChannels();
    void OnViewPoints();
    void OnZoomStep(int delta);
    void OnZoomDropDown();
    void OnZoomSelChange();
    void OnZoomCloseUp();
    void OnZoomSelCancel();
    void OnObjective(int objective);
    void OnChannelSwitch(int id);
    void OnRatioDirection(int id);
    void OnSpread(int pane);
    void OnReduce();
    void OnPointButton(int pane);
    void OnZComboChange();
    void OnZSlider();
    void OnZFocusMark();
    // Sets the chosen Z slice as the focus slice from the current round on; the images changed.
    int MarkZFocus();
    // Rebuilds the same round; -1 every pane.
    void RefreshSame(int pane);
    void ClearLoadedRange();
    void FocusZoomCombo();
    // The zoom combo lists the short list from a drop-down to the next choice.
    bool m_zoomShortList = false;

    // ---- Context menus and their commands (ImageViewerMenus.cpp) ----
    // The button kind under a screen point (0 none, 1-4 FL buttons, 7-10 point buttons, 11-13 Ph
    // buttons, 14 the stimulate button) and its FL channel (2, 3; -1 none).
    void ChooseContextTarget(CPoint screen);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint screen);
    void OnFilterSettings();
    void OnAssignColor();
    bool OnMenuCommand(int id);
    int m_contextKind = 0;
    int m_contextChannel = -1;

    // ---- Channel and tool button states (defined apart, ImageViewerButtons.cpp) ----
    // The display record a pane's single-channel tools act on, with its channel; null when the pane
    // shows no single channel or the point has no condition for it. The record lives in the
    // document's point list, which only the interface thread changes.
    TransformParam* GetPaneTransform(int pane, int& channel);
    void SyncToolButtons();
    // The tools a pane's column shows, by what the pane shows and its record's states.
    void RefreshToolColumn(int pane);
    void UpdateChannelButtons();
    void SyncChannelButtons();
    int GetMixChannelCode() const;
    void SwapSlotColour(int slot, int oldColour);
    void ApplyRatioDirection();
    void UpdateZStackControls();
    void SyncZSlider();
    void UpdateZFocusButton();
    bool IsPaneImageValid(int pane) const;
    // Mirrors of the combined pane's manual and screening buttons (Channels view).
    bool m_fl1ToneMirror = false;
    bool m_fl2ToneMirror = false;
    bool m_fl1ScreeningMirror = false;
    bool m_fl2ScreeningMirror = false;
    // ---- end of channel and tool button states ----

    // ---- Panel state ----
    int m_viewMode = 0; // 0 Points, 1 Channels
    int m_enlargedPane = -1;
    int m_roundCount = 0;
    int m_currentRound = 0;
    // Loaded range: the first row still to read and the last round shown.
    int m_loadedStart = 0;
    int m_lastRoundShown = 0;
    bool m_dirty = false;
    int m_savedRoundInProcess = 0;
    int m_savedRoundAcquired = 0;
    int m_lastMainMode = -1;
    int m_objective = -1;
    int m_zIndex = -1;
    // 1-based numbers of the displayed points, 0 for an empty slot.
    std::array<int, 4> m_displayedPoints{};
    int m_selectedPane = -1;
    int m_selectedPoint = 0;

    ChannelSwitches m_pointsSwitches;
    ChannelSwitches m_pointsRemembered;
    ChannelSwitches m_channelsSwitches;
    bool m_channelsExtraFl1 = false;
    bool m_channelsExtraFl2 = false;
    ChannelSwitches m_enlargedSwitches;
    bool m_enlargedRememberedFl1 = false;
    bool m_enlargedRememberedFl2 = false;
    bool m_fl1PanePresent = false;
    bool m_fl2PanePresent = false;
    // 0 none, else the enlarged pane + 1 (Channels view: 1 Ph, 2 FL1, 3 FL2, 4 combined).
    int m_enlargedChannel = 0;
    int m_ratioDirectionChannels = 0;
    int m_ratioDirectionPoints = 0;
    int m_ratioDirectionEnlarged = 0;

    int m_zoomIndex = -1;
    int m_relativeZoom = 100;
    int m_shownResolution = 0;
    int m_scrollH = 0;
    int m_scrollV = 0;

    std::atomic<bool> m_calculationRunning{false};
    std::thread m_calcThread;
    // Set by the worker as its last act.
    HANDLE m_calcEnded = nullptr;
    std::unique_ptr<ICalculationStatus> m_calcStatus;
    // Waits for the worker's end serving only messages other threads send (its status-window calls).
    void JoinCalculation();
    bool m_captureBusy = false;

    // Colour code 0..3 of each point slot.
    std::array<int, 4> m_slotColour{0, 1, 2, 3};

    // Per slot (0..3) and channel index (0 Ph, 1 FL1, 2 FL2, 3 combined).
    std::unique_ptr<CxImage> m_ownedImages[4][4];
    CxImage* m_shownImages[4][4] = {};
    int m_ownedResolution[4][4] = {};
    int m_shownResolution4[4][4] = {};
    std::array<bool, 4> m_hasPh{};
    std::array<bool, 4> m_hasFl1{};
    std::array<bool, 4> m_hasFl2{};
    std::array<bool, 4> m_hasRatio{};
    std::array<int, 4> m_channelWords{kWordPh, kWordFl1, kWordFl2, 0x011};
    // Last raw FL1 and FL2 frames of each slot, with their sizes.
    struct RawFrame {
        std::vector<std::uint16_t> samples;
        int width = 0;
        int height = 0;
    };
    RawFrame m_rawFl1[4];
    RawFrame m_rawFl2[4];

    std::vector<unsigned> m_streamBlockStarts;
    std::vector<unsigned> m_streamBlockOfRound;
    bool m_streamControlsShown = false;

    // The panes and the children the viewer owns.
    CImagePaneWnd m_panes[5];
    std::unique_ptr<CRatioScaleWnd> m_ratioScales[2];
    std::unique_ptr<CBaseDialog> m_pTimeGraph;
    // The composition's frames (the image sets unless a measurement puts its own source here).
    std::unique_ptr<ViewerFrameSource> m_frameSource;
    CBrush m_whiteBrush;
    bool m_initialised = false;

    // For tests and measurements: how many rounds the composition read through the reader.
    int m_readCount = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDestroy();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnStopPlayback(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnExperimentUpdated(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPointsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectPoint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGotoTime(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCalculateDone(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

public:
    // Composition (ImageViewerCompose.cpp).
    void ComposeCurrentRound();
    void ClearOwnedImages();
    void FreeRawFrames();
    // Mixed tone curves from round 1 for every point that has an objective without them.
    void CheckMixedToneCurve();

    // Time-course panel calls; the only place that names the panel's class.
    void CreateTimeGraph();
    void ShowTimeGraph();
    void HideTimeGraph();
    // The panel's round cursor (on every change of the current round) and its pixel readout (null:
    // that value is not shown).
    void SelectTimeGraphRound(int round);
    void ShowTimeGraphPixelValues(const int* fl1, const int* fl2, const double* ratio);

private:
    void LayoutControls();
    void SetupButtons();
    void HideToolColumn(int column);
    // The tool buttons of one column for what its pane shows: the channel words it holds.
    void ApplyToolColumn(int column, int word, bool singleAllowed);
    void FillZoomCombo();
    void SetObjectiveButtons();
    void SetScrollBarsShown();

    std::map<int, std::unique_ptr<CBitmapCheckButton>> m_checkButtons;
    std::map<int, std::unique_ptr<CHoverButton>> m_hoverButtons;
    std::map<int, std::unique_ptr<CColorStatic>> m_colorTexts;
};
