// The one modeless waiting window: a small topmost box with one centred line on light yellow,
// telling what a long operation does. Texts are addressed by message code (StatusMessageText.h).
// Workers call it too; their calls are carried out on the interface thread while they wait.
#pragma once

#include "SmallControls.h"

class CStatusMessageDlg : public CDialog {
public:
    explicit CStatusMessageDlg(CWnd* parent = nullptr);

    // Anchors in the parent's client coordinates: the time-lapse setting panel's top-left, and the
    // condition panel's top-left already moved by (+6, +150).
    void SetAnchors(CPoint settingPanel, CPoint conditionPanel);

    void SetMessage(int code, int a, int b);
    void SetMessageWithName(int code, int a, int b, LPCSTR name);
    // Sizes, places and shows the window and starts its redraw timer; returns the timer id.
    UINT_PTR ShowMessage(int code, int a, int b);
    void HideMessage();

    BOOL OnInitDialog() override;
    UINT RedrawInterval() const { return m_nInterval; }
    UINT_PTR RedrawTimer() const { return m_nTimer; }

    static constexpr UINT_PTR IDT_STATUS_REDRAW = 130;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void ShowText(const std::string& text);

    CColorStatic m_text;
    UINT_PTR m_nTimer = 0;
    UINT m_nInterval = 500;
    CPoint m_anchorSetting;
    CPoint m_anchorCondition;
};
