// The button panel shown with the wide-field view: Clear, Browse and Browse all send their commands
// to the view through the main window (WM_WIDEFIELD_COMMAND), and the view's state comes back through
// OnWideFieldCommand. It holds no data of its own.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

// WM_WIDEFIELD_COMMAND's wParam values: the commands the panel sends to the view...
constexpr WPARAM kWideFieldClear = 0;
constexpr WPARAM kWideFieldBrowse = 1;
constexpr WPARAM kWideFieldBrowseAll = 2;
constexpr WPARAM kWideFieldSave = 9;
// ...and the states the view sends back (lParam a truth value).
constexpr WPARAM kWideFieldEnableClear = 3;
constexpr WPARAM kWideFieldEnableBrowse = 4;
constexpr WPARAM kWideFieldEnableBrowseAll = 5;
constexpr WPARAM kWideFieldCheckBrowse = 6;
constexpr WPARAM kWideFieldCheckBrowseAll = 7;
constexpr WPARAM kWideFieldEnableRegist = 10;
constexpr WPARAM kWideFieldEnableSave = 11;

class WideFieldBrowseDlg : public CBaseDialog {
public:
    explicit WideFieldBrowseDlg(CWnd* parent = nullptr);
    ~WideFieldBrowseDlg() override;

    // A state from the view; commands and unknown values change nothing. Returns 0.
    LRESULT OnWideFieldCommand(WPARAM wParam, LPARAM lParam);

    CHoverButton m_clearButton;
    CBitmapCheckButton m_browseButton;
    CBitmapCheckButton m_browseAllButton;
    CHoverButton m_saveButton;
    CHoverButton m_registButton;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnClear();
    afx_msg void OnBrowse();
    afx_msg void OnBrowseAll();
    afx_msg void OnSave();
    afx_msg void OnRegist();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    void Send(WPARAM command);

    CBrush m_whiteBrush;
};
