// The observation-condition side panel of live observation and of the new time-lapse setting:
// channel and objective, lamps, exposure, gain and resolution, focus and stage, the well of the
// four-compartment dish, one-push auto exposure, channel settings files, and in the setting mode the
// condition of a registered point or of the next new one. Every change goes to the device at once
// and into the current condition of the setting document, so a point registered next takes it.
//
// Setters take a value and a send flag: they always show the value; only with send do they command
// the device and write the condition. The refresh passes send clear, user actions set it.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "JogPad.h"
#include "MarkModePanelDlg.h"
#include "SmallControls.h"
#include "ZMoveButton.h"

class CObCondition;
class CameraControl;
class MicroscopeControl;

// Menu 132's "&Filter settings" over a fluorescence channel button.
constexpr UINT ID_FILTER_SETTINGS = 32771;
constexpr UINT IDM_CHANNEL_MENU = 132;

class ConditionPanelDlg : public CBaseDialog {
public:
    explicit ConditionPanelDlg(CWnd* parent = nullptr);
    ~ConditionPanelDlg() override;

    void OnShowPanel() override;
    void UpdateControls();
    // -1 (or an index past the points) edits the next new point.
    void SetTargetPoint(int point);
    void UpdateFixZ();
    // With resend the camera is sent another value first, so it takes the current one again.
    void ShowExposureUnit(BOOL resend);

    void SetChannel(int channel, BOOL apply);
    void SetObjective(int objective, BOOL apply);
    void SetDia(int voltage, BOOL send);
    void SetDiaOn(int on, BOOL send);
    void SetEpi(int level, BOOL send);
    void SetEpiOpen(int open, BOOL send);
    void SetExposure(int index, BOOL send);
    void SetDetailedExposure(int ms, BOOL send);
    void SetGain(int gain, BOOL send);
    void SetDetailedGain(double gain, BOOL send);
    void SetResolution(int index, BOOL send);
    void SetExposureMode(int mode, BOOL send);
    void SetXY(int x, int y, BOOL send);
    void SetZ(int z, BOOL send);
    void SetWell(int well, BOOL send);
    void SetManualMode(int manual, BOOL apply);
    void SelectLevel(int level, BOOL apply);
    // Sends the current condition (objective and channel of the checked buttons) to both devices;
    // the flag forces the microscope's values.
    void ApplyCondition(BOOL flag);

    // The condition the panel edits: (objective, channel, table) of the setting document's presets.
    CObCondition* CurrentCondition();
    int CurrentObjective() const { return m_nObjective; }
    int CurrentChannel() const { return m_nChannel; }
    // 1 for the live table (modes 0 and 4), 0 for the setting table.
    int CurrentTable();
    // Whether the well controls are shown and the pad sits right of them.
    BOOL HasWellLayout() const { return m_bWellLayout; }

    JogPad m_jogPad;
    CColorStatic m_targetText;
    CStatic m_pointSelector;
    CComboBox m_pointList;
    CButton m_channelUse[3];
    CButton m_objectiveUse[3];
    CBitmapCheckButton m_channelButtons[3];
    CBitmapCheckButton m_objectiveButtons[3];
    CColorStatic m_fieldTexts[3];
    CBitmapCheckButton m_simpleButton;
    CBitmapCheckButton m_manualButton;
    CBitmapCheckButton m_aeFocusButton;
    CHoverButton m_aeButton;
    CButton m_levelRadios[3];
    CColorStatic m_levelLabels[3];
    CHoverButton m_loadButton;
    CHoverButton m_saveButton;
    CColorStatic m_diaLabel;
    CColorStatic m_diaText;
    CBitmapCheckButton m_diaOnButton;
    CSliderCtrl m_diaSlider;
    CHoverButton m_diaDown;
    CHoverButton m_diaUp;
    CColorStatic m_epiLabel;
    CColorStatic m_epiText;
    CBitmapCheckButton m_epiOpenButton;
    CSliderCtrl m_epiSlider;
    CHoverButton m_epiDown;
    CHoverButton m_epiUp;
    CColorStatic m_exposureLabel;
    CComboBox m_exposureList;
    CComboBox m_exposureMsBox;
    CSpinButtonCtrl m_exposureSpin;
    CColorStatic m_gainLabel;
    CColorStatic m_gainText;
    CColorStatic m_gainHiddenText;
    CSliderCtrl m_gainSlider;
    CHoverButton m_gainDown;
    CHoverButton m_gainUp;
    CColorStatic m_resolutionLabel;
    CComboBox m_resolutionList;
    CColorStatic m_zLabel;
    CColorStatic m_zValueText;
    CBitmapCheckButton m_fixZButton;
    CHoverButton m_goButton;
    CColorStatic m_focusLabel;
    CColorStatic m_zText;
    ZMoveButton m_zButtons[4]; // up fast, up, down, down fast
    CHoverButton m_undoButton;
    CScrollBar m_zScroll;
    CColorStatic m_xText;
    CColorStatic m_yText;
    CColorStatic m_wellLabel;
    CComboBox m_wellList;
    CBitmapCheckButton m_wellButtons[4];
    CColorStatic m_afModeText;

    int m_nUndoZ = kNoUndoZ;
    int m_nMenuChannel = -1;
    int m_nTargetPoint = -1;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Runs the detailed-gain and filter editors; tests act inside the modal run here.
    virtual INT_PTR RunDialog(CDialog& dialog) { return dialog.DoModal(); }
    afx_msg void OnChannelButton(UINT id);
    afx_msg void OnObjectiveButton(UINT id);
    afx_msg void OnExposureChosen();
    afx_msg void OnExposureMsChosen();
    afx_msg void OnExposureMsKillFocus();
    afx_msg void OnExposureSpin(NMHDR* header, LRESULT* result);
    afx_msg void OnResolutionChosen();
    afx_msg void OnAeFocus();
    afx_msg void OnAe();
    afx_msg void OnSimpleMode();
    afx_msg void OnManualMode();
    afx_msg void OnLevel(UINT id);
    afx_msg void OnDiaOn();
    afx_msg void OnEpiOpen();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnStepButton(UINT id);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnUndo();
    afx_msg void OnFixZ();
    afx_msg void OnGoFixedZ();
    afx_msg LRESULT OnZPressed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZReleased(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPadPressed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPadReleased(WPARAM wParam, LPARAM lParam);
    afx_msg void OnWellChosen();
    afx_msg void OnWellButton(UINT id);
    afx_msg void OnUseCheck(UINT id);
    afx_msg void OnPointSelector();
    afx_msg void OnPointChosen();
    afx_msg void OnPointCancelled();
    afx_msg void OnDetailedGain();
    afx_msg void OnLoadSettings();
    afx_msg void OnSaveSettings();
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnFilterSettings();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    CameraControl* Camera();
    MicroscopeControl* Microscope();
    int Mode();
    BOOL IsEditable();
    BOOL IsManual();
    void PlaceControls();
    void SetUpTexts();
    void SetUpButtons();
    void FillLists();
    void RebuildChannelButtons();
    void ShowExposureModeState(int mode);
    void ShowUseChecks();
    void ShowChosenLevel();
    void RefreshRegisterState();
    void ShowZText(int z);
    void RememberUndoZ();
    void ClearUndoZ();
    void CommitTypedExposure();
    void SendPresetsToStand();
    void RunAutoExposure();
    void StopLive();
    void RestartLiveIfShown();

    BOOL m_bWellLayout = FALSE;
    int m_nChannel = 1;
    int m_nObjective = 1;
    HWND m_hWheelWnd = nullptr;
    CBitmap m_background;
    CBitmap m_selectorBitmap;
    CBrush m_whiteBrush;
    CBrush m_lightBrush;
};
