// The marker-seek view (template 255): nine fields around the dish's reference position taken at
// 2N + 1 focus heights on a thread of its own, the nine images of one height drawn by NavWndAF, the
// height picked with the vertical trackbar, a click to move the stage to a field and a double click
// back to the live panel. The grid arithmetic is in MarkerSeekGeometry.
#pragma once

#include "BaseDialog.h"
#include "MarkerSeekGeometry.h"

#include "win/ThreadSafety.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>

class CxImage;
class WideFieldAFHost;
class WideFieldAFDlg;

constexpr UINT IDD_WIDEFIELD_AF = 255;
constexpr UINT IDC_WIDEFIELD_AF_VIEW = 1229;
constexpr UINT IDC_WIDEFIELD_AF_HEIGHT = 1353;
constexpr UINT WM_CAPTURE_COMPLETE = 0x466;

// Paints the owner's grid double-buffered and forwards the mouse while the owner lets it.
class NavWndAF : public CWnd {
public:
    explicit NavWndAF(WideFieldAFDlg& owner);
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    std::atomic<int> m_bMouseInput{1};

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    WideFieldAFDlg& m_owner;
};

class WideFieldAFDlg : public CBaseDialog {
public:
    // Capture states.
    static constexpr int kNotCaptured = 0;
    static constexpr int kCapturing = 1;
    static constexpr int kCaptured = 2;

    explicit WideFieldAFDlg(CWnd* parent = nullptr);
    ~WideFieldAFDlg() override;

    // Set by the creator with m_pMainDlg and m_pDocument, before Create.
    WideFieldAFHost* m_pHost = nullptr;

    BOOL OnInitDialog() override;
    void OnShowPanel() override;
    // Stops a running capture and waits for its thread, serving what it sends this thread.
    void OnHidePanel() override;

    // ---- State ----------------------------------------------------------------------------------
    int GetCaptureState() const { return m_captureState.load(); }
    // The seek's result for the mark bar's reset: nothing captured.
    void ResetCaptureState() { m_captureState = kNotCaptured; }
    bool IsThreadAlive() const { return m_threadAlive.load() != 0; }
    // Until the thread's last call (its idle look) has been made.
    bool IsCaptureThreadRunning() const { return ::WaitForSingleObject(m_threadEnded, 0) != WAIT_OBJECT_0; }
    int GetAdjustSteps() const { return m_steps.load(); }
    int GetAdjustStep() const { return m_step.load(); }
    // N (clamped to 0..2) and the Z step; the shown height and the trackbar go to N.
    void SetAdjustSteps(int steps, int step);
    int GetShownIndex() const { return m_shown.load(); }
    int GetHeightPos() const;
    const markerseek::Grid& GetGrid() const { return m_grid; }
    widefield::StagePos GetCellStagePos(int column, int row) const;
    int GetCellState(int column, int row, int k) const TEVOK_EXCLUDES(m_imageMutex);
    // The image of the shown height, shared so that a replaced image outlives its reader.
    std::shared_ptr<const CxImage> GetGridImage(int column, int row) const TEVOK_EXCLUDES(m_imageMutex);
    BOOL IsMouseInputOn() const;
    NavWndAF* GetNavWnd() { return m_nav.get(); }

    // ---- Commands -------------------------------------------------------------------------------
    void ClearGridImages() TEVOK_EXCLUDES(m_imageMutex);
    void MoveToShownZ();
    // Repaints unless capturing (the device watchers' refresh).
    void RefreshView();
    void InvalidateView();
    void SetIdle(BOOL idle);
    // Draws the grid as NavWndAF shows it (tests paint into a memory DC).
    void PaintView(CDC& dc) TEVOK_EXCLUDES(m_imageMutex);

    // ---- Mouse (NavWndAF's client points) -------------------------------------------------------
    void OnViewLButtonDown(CPoint point);
    void OnViewLButtonUp(CPoint point);
    void OnViewLButtonDblClk(CPoint point);

protected:
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateGrid();
    void StartCapture();
    void GridCaptureThreadProc();
    bool MoveToCell(const widefield::StagePos& pos);
    bool CaptureGridImage(int column, int row, int k);
    void SetCellState(int column, int row, int k, int state) TEVOK_EXCLUDES(m_imageMutex);
    void SetHeightPos(int pos);
    void SendMain(UINT message, WPARAM wParam, LPARAM lParam);
    void PostMain(UINT message, WPARAM wParam, LPARAM lParam);
    void JoinThread();

    markerseek::Grid m_grid;
    std::atomic<int> m_steps{1};
    std::atomic<int> m_step{2000};
    std::atomic<int> m_shown{1};
    std::atomic<int> m_captureState{kNotCaptured};
    std::atomic<int> m_threadAlive{0};
    std::atomic<int> m_stopRequest{0};
    bool m_pressed = false;

    // The capture thread replaces images while NavWndAF paints them: slots and states under one lock,
    // images shared so that the painter's copy is never freed under it.
    mutable win::Mutex m_imageMutex;
    std::array<std::shared_ptr<const CxImage>, markerseek::kSlotCount> m_images TEVOK_GUARDED_BY(m_imageMutex);
    std::array<int, markerseek::kSlotCount> m_states TEVOK_GUARDED_BY(m_imageMutex);

    std::unique_ptr<NavWndAF> m_nav;
    CStatic m_viewHost;
    CSliderCtrl m_height;
    CBrush m_white;
    HANDLE m_threadEnded = nullptr; // set by the thread as it ends
    std::thread m_thread;
};
