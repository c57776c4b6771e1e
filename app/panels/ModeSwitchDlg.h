// The bar above the observation panels that switches the setting view between live observation and
// the wide-field view, and after each show asks the main window once to return the dish to its well.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

constexpr UINT IDD_MODE_SWITCH = 246;
constexpr int IDC_MODE_SWITCH_LIVE = 1286;
constexpr int IDC_MODE_SWITCH_WIDE_FIELD = 1318;
constexpr UINT_PTR IDT_WELL_RETURN = 170;

// When the well check of a show runs: at once in the wide-field view or once live runs, else after
// at most ten ticks of 100 ms in Live.
class WellReturnTicks {
public:
    void Restart() { m_ticks = 0; }
    // One tick of the timer; true when the check runs now (the timer then ends).
    bool Tick(int view, bool liveRunning)
    {
        if (view == 0 && !liveRunning && ++m_ticks < 10)
            return false;
        m_ticks = 0;
        return true;
    }
    int Ticks() const { return m_ticks; }

private:
    int m_ticks = 0;
};

class ModeSwitchDlg : public CBaseDialog {
public:
    explicit ModeSwitchDlg(CWnd* parent = nullptr);
    ~ModeSwitchDlg() override;

    // Shows the view (0 Live, 1 Wide field) on the buttons; sends nothing.
    void SetMode(int view);
    int GetMode() const { return m_nView; }
    void OnShowPanel() override;
    void OnHidePanel() override;

    CBitmapCheckButton m_liveButton;
    CBitmapCheckButton m_wideFieldButton;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnLive();
    afx_msg void OnWideField();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    bool LiveRunning();

    int m_nView = 0;
    UINT_PTR m_nTimer = 0;
    WellReturnTicks m_ticks;
    CBrush m_whiteBrush;
};
