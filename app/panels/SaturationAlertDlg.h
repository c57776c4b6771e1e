// "Saturation Alert": per point, image and Z plane, the runs of consecutive rounds in which the
// shown experiment's images were saturated. Made once by the main window, hidden, and refilled
// through OnShowPanel after the main window points m_pDocument at the experiment to show.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

class SaturationAlertDlg : public CBaseDialog {
public:
    explicit SaturationAlertDlg(CWnd* parent = nullptr);

    // Rebuilds the list from m_pDocument.
    void OnShowPanel() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CListCtrl& List() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_list;
    CHoverButton m_close;
};
