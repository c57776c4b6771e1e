// The blur correction's small modeless window: its progress and the button that cancels the run or,
// once it ended, closes the window.
#pragma once

#include "BaseDialog.h"

class BlurProgressDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 201;
    static constexpr UINT IDC_PROGRESS = 1248;

    explicit BlurProgressDlg(CWnd* parent = nullptr);

    // A new run of `total` steps: position 0, "Cancel" enabled.
    void Start(int total);
    // 0 succeeded, 1 failed, 2 cancelled: the caption tells it and the button reads "Close".
    void SetResult(int code);
    // One step done; may be called from the worker (the bar is advanced by a posted message).
    void Advance();
    void OnCancel() override;
    void OnOK() override { }

    int IsFinished() const { return m_bFinished; }
    CProgressCtrl& Progress() { return m_progress; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CProgressCtrl m_progress;
    int m_bFinished = 0;
    int m_nTotal = 0;
};
