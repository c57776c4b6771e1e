// The strip at the top of the main window with the incubation temperatures: current chamber, water
// and outside values, the chamber and water set points with their spins, the stable picture, the
// warning button and the button that opens the temperature log. Set points chosen with the spins go
// to the controller once, a second after the last click.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "SmallControls.h"

#include <string>

class MicroscopeControl;

constexpr UINT IDD_TEMPERATURE_PANEL = 247;
constexpr int IDC_TEMPERATURE_LOG_BUTTON = 1050;
constexpr int IDC_TEMPERATURE_WARNING = 1055;
constexpr int IDC_CHAMBER_TEMPERATURE = 1403;
constexpr int IDC_WATER_TEMPERATURE = 1527;
constexpr int IDC_OUTSIDE_TEMPERATURE = 1480;
constexpr int IDC_CHAMBER_SET_POINT = 1146;
constexpr int IDC_WATER_SET_POINT = 1186;
constexpr int IDC_CHAMBER_SPIN = 1357;
constexpr int IDC_WATER_SPIN = 1372;
constexpr int IDC_TEMPERATURE_STABLE = 1507;
constexpr int IDC_TEMPERATURE_UNSTABLE = 1524;

constexpr UINT_PTR kChamberTimer = 140;
constexpr UINT_PTR kWaterTimer = 150;

// Set-point ranges in tenths of a degree.
constexpr int kChamberSetPointMin = 320;
constexpr int kChamberSetPointMax = 380;
constexpr int kWaterSetPointMin = 320;
constexpr int kWaterSetPointMax = 400;

// The text of a set-point edit in tenths: the number times ten, rounded to the nearest (ties to even).
int ReadSetPointTenths(const std::string& text);
// The warning for an outside temperature and a chamber set point (tenths), or an empty text when
// both are within the safe band.
std::string TemperatureWarningText(int outside, int chamberSetPoint);

class TemperatureDlg : public CBaseDialog {
public:
    explicit TemperatureDlg(CWnd* parent = nullptr);
    ~TemperatureDlg() override;

    void OnShowPanel() override;

    CHoverButton m_logButton;
    CHoverButton m_warningButton;
    CColorStatic m_chamber;
    CColorStatic m_water;
    CColorStatic m_outside;
    CEdit m_chamberEdit;
    CEdit m_waterEdit;
    CSpinButtonCtrl m_chamberSpin;
    CSpinButtonCtrl m_waterSpin;
    int m_bControlsEnabled = 0;
    UINT_PTR m_nChamberTimer = 0;
    UINT_PTR m_nWaterTimer = 0;
    int m_nChamberPending = 0;
    int m_nWaterPending = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    afx_msg void OnDestroy();
    afx_msg void OnTemperatureLog();
    afx_msg void OnWarning();
    afx_msg void OnChamberKillFocus();
    afx_msg void OnWaterKillFocus();
    afx_msg void OnChamberSpin(NMHDR* header, LRESULT* result);
    afx_msg void OnWaterSpin(NMHDR* header, LRESULT* result);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    // What differs between the chamber and the water controls.
    struct SetPointSide {
        CEdit& edit;
        CSpinButtonCtrl& spin;
        UINT_PTR timerId;
        UINT_PTR& timer;
        int& pending;
        int low;
        int high;
        bool chamber;
    };
    SetPointSide Chamber();
    SetPointSide Water();
    MicroscopeControl* Microscope();
    int HeldSetPoint(const SetPointSide& side);
    void Send(const SetPointSide& side, int tenths);
    void ShowHeldSetPoint(const SetPointSide& side);
    void Spin(const SetPointSide& side, const NMUPDOWN* change);
    void LeaveEdit(const SetPointSide& side);
    void UpdateWarning();

    CBitmap m_background;
    CBitmap m_stableBitmap;
    CBitmap m_unstableBitmap;
    CFont m_font;
};
