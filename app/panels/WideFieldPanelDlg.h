// The side panel shown with the wide-field view in mode 1: which channels the mosaic shows, the
// view's zoom, the well of the four-compartment dish, whether points are registered from the view,
// the jog pad and the stage position. It acts on the view through the main window, on the devices
// through MicroscopeControl and on the setting document; while it is shown, the document uses the
// wide-field objective only.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "JogPad.h"
#include "SmallControls.h"

#include <array>
#include <cstdint>

class MicroscopeControl;

// The view's zoom of a zoom radio (0 Full .. 5 third objective) and back; -1 for a zoom no radio shows.
int WideFieldZoomOfRadio(int radio, bool lowNosepiece);
int WideFieldRadioOfZoom(int zoom);

class WideFieldPanelDlg : public CBaseDialog {
public:
    explicit WideFieldPanelDlg(CWnd* parent = nullptr);
    ~WideFieldPanelDlg() override;

    void OnShowPanel() override;
    void OnHidePanel() override;
    // Channel enabling, stage read-outs and the current well's radio, from the devices.
    void UpdateControls();
    void EnableEditing(BOOL enable);
    // Checks the radio of well 1..4 without acting.
    void SelectWellRadio(int well);

    std::array<CBitmapCheckButton, 3> m_channelButtons; // Ph, FL1, FL2
    std::array<CButton, 3> m_channelUse;
    std::array<CButton, 3> m_objectiveUse;
    std::array<CBitmapCheckButton, 3> m_objectiveButtons;
    CBitmapCheckButton m_registFace;
    CButton m_registCheck;
    std::array<CColorStatic, 3> m_fieldTexts;
    CColorStatic m_wideFieldText;
    std::array<CBitmapCheckButton, 6> m_zoomButtons; // Full, 2x, 4x, objective 1..3
    std::array<CColorStatic, 6> m_zoomCaptions;
    std::array<CBitmapCheckButton, 4> m_wellButtons;
    CColorStatic m_wellLabel;
    CColorStatic m_xText;
    CColorStatic m_yText;
    CColorStatic m_newPointOnly;
    JogPad m_jogPad;

    BOOL m_bEditing = TRUE;
    // The fluorescence channel (2 FL1, 3 FL2) whose menu is open, -1 for none.
    int m_nMenuChannel = -1;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnChannelButton(UINT id);
    afx_msg void OnUseCheck(UINT id);
    afx_msg void OnZoom(UINT id);
    afx_msg void OnWell(UINT id);
    afx_msg void OnRegistWideField();
    afx_msg LRESULT OnPadPressed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPadReleased(WPARAM wParam, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnFilterSettings();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()
    // Runs a modal editor; tests act inside it.
    virtual INT_PTR RunDialog(CDialog& dialog) { return dialog.DoModal(); }

private:
    MicroscopeControl* Microscope();
    void UpdateChannelFaces();
    void EnableChannels();
    void ShowUseChecks();
    void CheckZoomRadios();
    void CheckChannelRadios();
    void TakeOverObjectives();

    CBitmap m_background;
    CBrush m_whiteBrush;
    std::int32_t m_savedObjectiveUse[3] = {0, 0, 0};
    bool m_bObjectivesTaken = false;
};
