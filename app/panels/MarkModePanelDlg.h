// The side panel of mark registration (mode 4): only the stage controls of the observation-condition
// template stay, the jog pad, the focus buttons, scroll bar and Undo, and the position read-outs;
// the main window locks them with WM_BUSY_STATE while an operation runs.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "JogPad.h"
#include "SmallControls.h"
#include "ZMoveButton.h"

class MicroscopeControl;

constexpr UINT IDD_CONDITION_PANEL = 220;
constexpr int IDC_UNDO_Z = 1052;
constexpr int IDC_Z_SCROLL = 1336;
constexpr int IDC_FOCUS_LABEL = 1442;
constexpr int IDC_Z_TEXT = 1533;
constexpr int IDC_X_TEXT = 1531;
constexpr int IDC_Y_TEXT = 1532;
constexpr int kNoUndoZ = -99999;

class MarkModePanelDlg : public CBaseDialog {
public:
    explicit MarkModePanelDlg(CWnd* parent = nullptr);
    ~MarkModePanelDlg() override;

    void OnShowPanel() override;
    // Reads the stage position from the microscope into the read-outs; sends nothing.
    void UpdateControls();

    JogPad m_jogPad;
    ZMoveButton m_zButtons[4]; // up fast, up, down, down fast
    CHoverButton m_undoButton;
    CScrollBar m_zScroll;
    CColorStatic m_focusLabel;
    CColorStatic m_zText;
    CColorStatic m_xText;
    CColorStatic m_yText;
    int m_nUndoZ = kNoUndoZ;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg LRESULT OnPadPressed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPadReleased(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZPressed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZReleased(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBusyState(WPARAM wParam, LPARAM lParam);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnUndo();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    MicroscopeControl* Microscope();
    // Shows Z (pulses) on the scroll bar and the Z text; with send, moves there after remembering
    // the Z it leaves for Undo.
    void SetZ(int z, BOOL send);
    void ShowZText(int z);
    void RememberUndoZ();
    void ClearUndoZ();

    HWND m_hWheelWnd = nullptr;
    CBitmap m_background;
    CBrush m_whiteBrush;
    CBrush m_lightBrush;
};
