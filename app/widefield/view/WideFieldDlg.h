// The wide-field view (template 254): the tile mosaic drawn by NavWnd, zoom and scroll, the browse
// area picked by dragging, click-to-move, the magnifier, the guide map's grid and visible area, and
// the tiling capture ("Browse", "Browse all") on one thread of its own. Tiles live in the store of
// tevok_widefield; the arithmetic is in WideFieldGeometry.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "TileStore.h"
#include "WideFieldBrowseDlg.h" // WM_WIDEFIELD_COMMAND's wParam values
#include "WideFieldGeometry.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class TransformParam;
class WideFieldHost;
class NavWnd;
class NavZoomDlg;

constexpr UINT IDD_WIDEFIELD = 254;
constexpr UINT IDD_NAVZOOM = 221;
constexpr UINT IDT_WIDEFIELD_FOCUS = 160;
constexpr UINT IDC_WIDEFIELD_VIEW_HOST = 1229;
constexpr UINT IDC_WIDEFIELD_VSCROLL = 1335;
constexpr UINT IDC_WIDEFIELD_HSCROLL = 1334;
constexpr UINT IDC_WIDEFIELD_BEST = 1005;
constexpr UINT IDC_WIDEFIELD_HIST = 1034;
constexpr UINT IDC_WIDEFIELD_UNDO = 1032;
constexpr UINT IDC_WIDEFIELD_SATURATION = 1307;
constexpr UINT IDC_WIDEFIELD_SCREENING = 1047;
constexpr UINT IDC_WIDEFIELD_PSEUDO = 1303;
constexpr UINT IDC_WIDEFIELD_MAGNIFIER = 1319;
constexpr UINT IDC_WIDEFIELD_MAGNIFIER_BITMAP = 1534;
constexpr UINT IDC_WIDEFIELD_MAGNIFIER_SCALE = 1135;
constexpr UINT IDC_WIDEFIELD_CROSS_LINE = 1066;
constexpr UINT IDC_WIDEFIELD_SAVE = 1046;
// Messages of the view to the main window.
constexpr UINT WM_WIDEFIELD_CAPTURE_COMPLETE = 0x466;

// The view's top-left corner in the dialog and its scroll bars' thickness.
constexpr int kWideFieldViewLeft = 7;
constexpr int kWideFieldViewTop = 0;
constexpr int kWideFieldBarSize = 18;

class WideFieldDlg : public CBaseDialog {
public:
    explicit WideFieldDlg(CWnd* parent = nullptr);
    ~WideFieldDlg() override;

    // Set by the creator with m_pMainDlg and m_pDocument, before Create.
    WideFieldHost* m_pHost = nullptr;
    // Tests set these before Create: a small memory budget, no worker pool of four.
    widefield::TileStoreOptions m_storeOptions;

    BOOL OnInitDialog() override;
    void OnShowPanel() override;
    void OnHidePanel() override;

    // ---- Geometry and state -----------------------------------------------------------------
    const widefield::GridLayout& Layout() const { return m_layout; }
    const widefield::ViewGeometry& View() const { return *m_view; }
    widefield::TileStore& Store() { return *m_store; }
    std::optional<widefield::StagePos> GetTileStagePos(int column, int row, bool withOffsets) const;
    widefield::Selection GetSelection() const;
    void SelectAll();
    int GetZoom() const { return m_view->Zoom(); }
    BOOL IsZoomed() const { return m_view->Zoom() != widefield::kFitZoom; }
    int GetChannelMask() const { return m_store->GetDisplayedMask(); }
    int GetShownWell() const { return m_store->GetShownWell(); }

    // ---- Zoom, scroll, painting ---------------------------------------------------------------
    void SetZoom(int zoom);
    void Scroll(int direction, int step);
    void InvalidateView();
    void RefreshView();
    void SetChannelMask(int mask, BOOL dropMixes);
    void ResetChannelMask();
    // Draws the mosaic, the points, the browse area and the stage as NavWnd shows them (tests paint
    // into a memory DC).
    void PaintView(CDC& dc);
    void PaintMagnifier(CDC& dc);

    // ---- Mouse (window-relative points of NavWnd) ---------------------------------------------
    void OnViewLButtonDown(CPoint point);
    void OnViewMouseMove(CPoint point);
    void OnViewLButtonUp(CPoint point);
    void OnViewLButtonDblClk(CPoint point);

    // ---- Magnifier ----------------------------------------------------------------------------
    void ShowNavZoom(int show);
    void MoveNavZoom(CPoint screenPoint);
    void SetNavZoomCenter(CPoint viewPoint);
    void EnableMagnifierControls(BOOL enable);
    BOOL IsMagnifierMode() const;
    BOOL IsMouseInputOn() const { return m_mouseInput; }
    NavZoomDlg* GetNavZoom() { return m_navZoom.get(); }
    NavWnd* GetNavWnd() { return m_nav.get(); }

    // ---- Guide map ----------------------------------------------------------------------------
    void UpdateGuideBrowseArea();
    void UpdateGuideViewArea();

    // ---- Tiling capture -----------------------------------------------------------------------
    void OnClear();
    void OnBrowse();
    void OnBrowseAll();
    int GetCaptureKind() const { return m_captureKind.load(); }
    BOOL IsCaptureRunning() const { return m_captureKind.load() != 0 || m_threadAlive.load() != 0; }
    // Before a time-lapse run: every cell selected and taken again, every tile and file deleted.
    void DiscardTiles();
    void SetIdleControls(BOOL idle);

    // ---- Display adjustment, saving and point registration ------------------------------------
    // WM_WIDEFIELD_COMMAND as the main window hands it on: 0 clear, 1 browse, 2 browse all,
    // 8 register, 9 save; any other value does nothing.
    LRESULT OnWideFieldCommand(WPARAM wParam, LPARAM lParam);
    // 1 Ph, 2 FL1, 3 FL2 for a single-channel mask, else 0.
    int GetSingleChannel() const;
    // The displayed channel's objective-1 record of the camera's setting table, or null.
    TransformParam* GetChannelTransform() const;
    void UpdateAdjustButtons(BOOL enable);
    void OnAutoAdjust();
    void OnToneCurve();
    void OnNoAdjust();
    void OnSaturationCheck();
    void OnScreening();
    void OnPseudoColor();
    // The save command: the captured part of the browse area as one image file.
    void OnSaveImage();
    // The register command: one point per cell of the browse area.
    void OnRegisterPoints();
    // Recomputes the registrable flag and tells the browse panel (wParam 10) and, unless
    // `noPanelRefresh`, the setting panel (wParam 12). Returns the flag.
    int UpdateRegisterState(BOOL noPanelRefresh);
    int GetRegistrable() const { return m_registrable; }
    // The composite of the browse area's captured tiles (24 bits, first row at the bottom); false
    // when no cell holds an image.
    bool BuildBrowseAreaImage(CxImage& out) const;
    // The histogram of the displayed channel's 8-bit pixels over every cell of the layout.
    void BuildChannelHistogram(DWORD bins[256]) const;
    // The displayed image of the tile under the stage; false when there is none.
    bool GetTileImageAtStage(CxImage& out) const;

protected:
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnCrossLine();
    afx_msg void OnMagnifierButton();
    afx_msg void OnMagnifierScale();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    void OnFocusTimer();
    struct AutoAdjustJob {
        WideFieldDlg* dialog;
        TransformParam* record;
    };
    static DWORD AutoAdjustThread(LPVOID param);
    void AfterAdjustment();
    // The palette change of the mosaic that `start` begins: under the wait cursor, the workers waited
    // for with "Please wait..." up and messages pumped; a one-thread transform that gave up is told.
    void RunTransform(const std::function<bool(const widefield::TileStore::WorkerWait&)>& start);
    void WaitForTransformWorkers(const std::function<void()>& work);
    static DWORD TransformWaitThread(LPVOID param);
    std::vector<widefield::RegisteredPoint> RegisteredPoints() const;
    int CurrentWellOnDish() const;
    void StartCapture(int kind);
    void CaptureThread();
    bool MoveToTile(int x, int y, int channel, bool first);
    void AcquireTileChannel(int column, int row, int channel, const widefield::ChannelPalettes& palettes);
    widefield::ChannelPalettes ChannelPalettes(bool force) const;
    int ChannelsInUse() const;
    void ApplySelectionStates(bool all);
    void ClearSelectionStates();
    void PlaceControls();
    void ApplyBarPositions();
    void FillMagnifierScale();
    void PaintCell(CDC& dc, int column, int row, const RECT& rect);
    void PostMain(UINT message, WPARAM wParam, LPARAM lParam);
    void SendMain(UINT message, WPARAM wParam, LPARAM lParam);
    bool DishCrossShown() const;
    widefield::StagePos CurrentStage() const;

    widefield::GridLayout m_layout;
    widefield::TileOffsets m_offsets;
    std::unique_ptr<widefield::ViewGeometry> m_view;
    std::unique_ptr<widefield::TileStore> m_store;
    widefield::Cell m_anchor;
    widefield::Cell m_end;

    std::unique_ptr<NavWnd> m_nav;
    std::unique_ptr<NavZoomDlg> m_navZoom;
    CStatic m_viewHost;
    CScrollBar m_hbar;
    CScrollBar m_vbar;
    CHoverButton m_best, m_hist, m_undo, m_scr, m_save;
    CBitmapCheckButton m_saturation, m_pseudo, m_magnifier;
    CStatic m_magnifierBitmap;
    CBitmap m_magnifierOn, m_magnifierOff;
    CComboBox m_magnifierScale;
    CButton m_crossLine;
    CBrush m_white;

    // Mouse: pressed on a cell, then dragging once moved far enough.
    bool m_pressed = false;
    bool m_dragging = false;
    CPoint m_pressPoint;
    BOOL m_mouseInput = TRUE;

    // The capture run: kind 0 idle (the stop request), 1 Browse, 2 Browse all.
    std::atomic<int> m_captureKind{0};
    std::atomic<int> m_threadAlive{0};
    std::atomic<int> m_stopByHide{0};
    std::atomic<int> m_moveStatus{0};
    std::atomic<int> m_singleChannel{0};
    // The idle look a stop by hiding could not restore: restored at the next show.
    bool m_idleLookPending = false;
    HANDLE m_threadEnded = nullptr; // set by the thread as it ends
    // 1 when the browse area can be registered as points.
    int m_registrable = 1;
    // Set while the setting panel is told of a new flag: it asks again, and must not be told again.
    bool m_refreshingPanels = false;
    std::thread m_thread;
};
