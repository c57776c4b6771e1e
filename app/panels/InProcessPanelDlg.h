// The right-hand panel of the main window while a time-lapse runs: the experiment's file, the
// points, schedule and names pages, start and planned end, the time line, the round counter, the
// passage of time, a coloured status message and the run's buttons.
//
// Threads: the round engine calls the update operations from its workers; each of them runs on
// the interface thread (an owner-thread call), so the panel's windows are touched there only. A
// caller must not hold the document lock: the operations read the lists under it, and never hold
// it over a window call.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "SmallControls.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace com {
class OwnerThreadCall;
}
class CellNamePaneDlg;
class InProcessPointListDlg;
class InProcessTimeListDlg;

// Kinds of the status message.
constexpr int kStatusNormal = 0;
constexpr int kStatusCapturing = 1;
constexpr int kStatusAborted = 2;

class InProcessPanelDlg : public CBaseDialog {
public:
    explicit InProcessPanelDlg(CWnd* parent = nullptr);
    ~InProcessPanelDlg() override;

    // Every operation below may be called from any thread.
    void OnShowPanel() override;
    void UpdateTimes();
    void UpdateRounds();
    void UpdateElapsedText();
    void SetStatusMessage(int kind, const std::string& text);
    void SetStatusText(const std::string& text);
    // The wait before the next round: the status counts down to `dueTime` (seconds since 1970) and
    // the passage of time follows, once a second on the panel's own timer, until EndCountdown.
    void StartCountdown(std::int64_t dueTime);
    void EndCountdown();
    void ShowSaturationMark();
    void SyncPauseButton();
    void EnableRunControls(int enable);
    void RefreshPanes();
    void OnSave();

    // Shows the page of tab 0 Points, 1 Time, 2 Cell name etc..., 3 Drug (no page).
    void SelectTab(int tab);
    int CurrentTab() const { return m_tab; }
    BOOL IsStreamLayout() const { return m_stream; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    InProcessPointListDlg* PointPane() const { return m_pointPane.get(); }
    InProcessTimeListDlg* SchedulePane() const { return m_schedulePane.get(); }
    CellNamePaneDlg* NamesPane() const { return m_namesPane.get(); }

protected:
    afx_msg void OnTabPoints();
    afx_msg void OnTabTime();
    afx_msg void OnTabCellName();
    afx_msg void OnTabDrug();
    afx_msg void OnPause();
    afx_msg void OnStop();
    afx_msg void OnTemperatureLog();
    afx_msg void OnSaturationIcon();
    afx_msg void OnPrint();
    afx_msg void OnSaveCommand();
    afx_msg LRESULT OnPointsChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectPoint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnExperimentUpdated(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPanelUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    // True when `work` was run on the interface thread for a caller on another thread.
    bool OnOwnerThread(const std::function<void()>& work);
    CColorStatic& Label(int id);
    void ShowControl(int id, bool show);
    void ShowRunButton(CWnd& button, bool show);
    void ShowCountdown();

    std::unique_ptr<com::OwnerThreadCall> m_owner;
    std::map<int, CColorStatic> m_labels;
    CBitmapCheckButton m_pause;
    CBitmapCheckButton m_tabs[4];
    CHoverButton m_temperatureLog;
    CHoverButton m_stop;
    CHoverButton m_print;
    CHoverButton m_save;
    CProgressCtrl m_progress;
    std::unique_ptr<InProcessPointListDlg> m_pointPane;
    std::unique_ptr<InProcessTimeListDlg> m_schedulePane;
    std::unique_ptr<CellNamePaneDlg> m_namesPane;
    CBitmap m_background;
    CBitmap m_saturationBitmap;
    CBitmap m_frameBitmap;
    CBitmap m_lineMarkBitmap;
    CBrush m_brush;
    int m_tab = 0;
    int m_statusKind = -1;
    BOOL m_stream = FALSE;
    std::int64_t m_countdownDue = 0;
    UINT_PTR m_countdownTimer = 0;
};

// The Save command of the in-process and acquired panels on `document`: nothing without a captured
// round; otherwise the viewer's calculation and playback stop, a clipping asks once whether to go
// on, and the "Save image" chooser runs.
void SaveProcessImages(CWnd& parent, CMainWindowServices& main, CExperimentDoc& document);
