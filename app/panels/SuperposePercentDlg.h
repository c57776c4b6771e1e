// Input of the superpose percentage 1..100 of the image viewer.
#pragma once

#include "BitmapButtons.h"

#include "ui/Afx.h"

// Below 2 becomes 1, 100 and above 100.
int ClampSuperposePercent(int value);

// Modal input dialog; after it closes with OK, the clamped result is read from m_nValue.
class SuperposePercentDlg : public CDialog {
public:
    static constexpr UINT IDD = 218;
    explicit SuperposePercentDlg(CWnd* parent = nullptr);

    void SetValue(int value);

    // Last clamped value, updated on every commit of the edit, so it can differ from the setting
    // even after Cancel.
    int m_nValue = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnKillFocusEdit();
    afx_msg void OnDeltaPosSpin(NMHDR* header, LRESULT* result);
    // Consumes the help request, so none is passed on.
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    CHoverButton m_ok;
    CHoverButton m_cancel;
};
