// Editor of the camera's detailed gain with two decimals, in hundredths of the gain factor.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

// The typed text as hundredths, rounded and kept within min..max.
int ParseDetailedGainText(const char* text, int minimum, int maximum);
// 4599, or 4600 for the cooled camera models 12 and 13.
int DetailedGainMaximum(int cameraModel);

class DetailedGainDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 205;
    explicit DetailedGainDlg(CWnd* parent = nullptr);

    void SetValue(int value);

    int m_nValue = 100;
    int m_nMin = 100;
    int m_nMax = 4599;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnKillFocusEdit();
    afx_msg void OnDeltaPosSpin(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnHelpRequest(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()

private:
    CHoverButton m_ok;
    CHoverButton m_cancel;
    CSpinButtonCtrl m_spin;
};
