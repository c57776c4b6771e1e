// Choice of one of the four display colours of the image viewer.
#pragma once

#include "BitmapButtons.h"

#include "ui/Afx.h"

class AssignmentColorDlg : public CDialog {
public:
    static constexpr UINT IDD = 214;
    explicit AssignmentColorDlg(CWnd* parent = nullptr);

    // 0..3: read back by the caller; the one shown at opening is set by the caller.
    int m_nChoice = 0;
    int m_nInitialChoice = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnColour(UINT id);
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    CHoverButton m_ok;
    CHoverButton m_cancel;
    CBitmapCheckButton m_buttons[4];
};
