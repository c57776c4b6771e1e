// The About box: the edition's picture with the version written onto it; a click on it closes.
#pragma once

#include "ui/Afx.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr int IDC_ABOUT_PICTURE = 1506;

class AboutDlg : public CDialog {
public:
    explicit AboutDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

protected:
    afx_msg void OnPictureClicked();
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_picture;
};
