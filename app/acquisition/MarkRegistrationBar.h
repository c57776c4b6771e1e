// The mark registration bar of mode 4: a status line, a progress bar and the buttons that open the
// marker seek, start the registration of the four wells' marks, and go back to live observation.
// It owns the registration worker.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "MarkSeekBar.h"
#include "TevokDlg.h"

#include <atomic>
#include <string>

// The registration's result codes (WM_MARK_REGISTRATION_DONE's wParam).
constexpr int kMarkRegistrationOk = 0;
constexpr int kMarkRegistrationDishFailed = 253;
constexpr int kMarkRegistrationFocusFailed = 254;
constexpr int kMarkRegistrationStoreFailed = 255;

constexpr UINT WM_MARK_REGISTRATION_DONE = 0x6BF;

// What the status line reads for a code other than -1. zSteps: the Z steps of a well's wide focus,
// 2 x (AF_RANGE_WIDE / AF_PITCH_WIDE) + 1; seekSteps: the marker seek's heights, 2 x ADJUST_STEPS + 1.
std::string MarkStatusText(int code, int a, int b, int zSteps, int seekSteps);
// The automatic choice of code -1.
int AutoMarkStatusCode(bool returning, bool ready, int barMode);
// The progress ranges: the registration (four wells: one status step, the Z steps, one dish move
// each) and the marker seek (nine images per height).
int MarkRegistrationProgressRange(int rangeWide, int pitchWide);
int MarkerSeekProgressRange(int adjustSteps);

class MarkRegistrationBar : public CBaseDialog, public MarkSeekBar {
public:
    static constexpr UINT IDD = 200;
    static constexpr UINT IDC_PROGRESS = 1549;
    static constexpr UINT IDC_STATUS = 1471;
    static constexpr UINT IDC_CANCEL_MARK = 1007;
    static constexpr UINT IDC_EXIT_SEEK = 1022;
    static constexpr UINT IDC_MARK_REGISTRATION = 1044;
    static constexpr UINT IDC_MARKER_SEEK = 1048;
    static constexpr UINT IDT_MARKER_SEEK = 180;

    explicit MarkRegistrationBar(TevokDlg& main);
    ~MarkRegistrationBar() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnShowPanel() override;
    void OnHidePanel() override;

    // 0 mark registration, 1 marker seek: the button set of the mode; tells the main window the
    // bar is idle.
    void SetMode(int mode) override;
    int GetMode() const { return m_nMode.load(); }
    // May be called from any thread (the registration worker, the marker seek's capture thread).
    void SetStatus(int code, int a = -1, int b = -1) override;
    void ShowProgress(BOOL show) override;
    void SetProgressRange(int total);

    BOOL IsReady() const { return m_bReady.load(); }
    BOOL IsReturning() const { return m_bReturning.load(); }
    BOOL IsRunning() const { return m_bRunning.load(); }
    BOOL IsDone() const { return m_bDone.load(); }
    std::string GetStatusText() const;
    CProgressCtrl& Progress() { return m_progress; }
    CHoverButton& Button(UINT id);

    afx_msg void OnMarkerSeek();
    afx_msg void OnMarkRegistration();
    afx_msg void OnCancelMark();
    afx_msg void OnExitSeek();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnRegistrationDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBusyState(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void Prepare();
    bool CoverRefused();
    void EnableWorkButtons(BOOL enable);
    void ReturnToLive();
    static DWORD RegistrationThreadProc(LPVOID param);
    int RunRegistration();

    TevokDlg& m_main;
    CProgressCtrl m_progress;
    CStatic m_status;
    CHoverButton m_btnCancel;
    CHoverButton m_btnExit;
    CHoverButton m_btnMarkRegistration;
    CHoverButton m_btnMarkerSeek;
    std::atomic<int> m_nMode{0};
    CBrush m_whiteBrush;
    CFont m_statusFont;
    std::atomic<int> m_bReady{0};
    std::atomic<int> m_bReturning{0};
    std::atomic<int> m_bRunning{0};
    std::atomic<int> m_bDone{0};
    UINT_PTR m_nTimer = 0;
    int m_nTicks = 0;
    // Last: its destructor waits for the worker while the bar's controls still exist.
    RunWorkerSet m_worker;
};
