// The device and option dialogs of the main window's system menu and of printing: "Device
// information" (connection state and versions of the microscope, its accessories and the camera),
// "Error information" (the controller's three error bytes as check boxes), "Preferences" (display
// and behaviour options) and "Print" (which panes and whether the intensity graph are printed).
// All modal, built on the caller's stack for one use.
#pragma once

#include "BaseDialog.h"

#include "ui/Afx.h"

// ---- Device information ------------------------------------------------------------------------
class DeviceInfoDlg : public CBaseDialog {
public:
    explicit DeviceInfoDlg(CWnd* parent = nullptr);

    CListCtrl& List() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnClickList(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_list;
};

// ---- Error information -------------------------------------------------------------------------
class ErrorInfoDlg : public CDialog {
public:
    explicit ErrorInfoDlg(CWnd* parent = nullptr);

    BYTE m_errorStatus = 0;
    BYTE m_initErrorStatus = 0;
    BYTE m_runErrorStatus = 0;
    // The four-compartment motor chamber: only then its error bit shows.
    BOOL m_bFourReam = FALSE;

protected:
    BOOL OnInitDialog() override;
};

// ---- Preferences -------------------------------------------------------------------------------
class PreferencesDlg : public CBaseDialog {
public:
    explicit PreferencesDlg(CWnd* parent = nullptr);

    int m_bDataInput = 0;
    int m_bExplorerCapture = 0;
    int m_bExplorerExport = 0;
    // 0 msec, 1 fractional.
    int m_nExposureUnit = -1;
    // 0 transmission rate, 1 position.
    int m_nEpiLampUnit = -1;
    // 0 normal, 1 the four-quadrant culture dish.
    int m_nDish = -1;
    // 0 on, 1 off.
    int m_nHeater = -1;
    int m_bAFMode = 0;
    int m_bMarkWindow = 0;
    // Set by the caller: whether "msec" may be chosen, and whether camera and microscope are connected.
    BOOL m_bMsecAllowed = TRUE;
    BOOL m_bDevicesConnected = FALSE;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void EnableAFControls();
    afx_msg void OnClickAFMode();
    DECLARE_MESSAGE_MAP()
};

// ---- Print -------------------------------------------------------------------------------------
// What the print choice reads of the image viewer.
class PrintChannelViewer {
public:
    virtual ~PrintChannelViewer() = default;
    // kViewChannels or kViewPoints.
    virtual int GetPrintViewMode() = 0;
    // Pane 1..4 holds an image that exists and is valid.
    virtual bool HasValidPaneImage(int pane) = 0;
};

class PrintChannelDlg : public CBaseDialog {
public:
    explicit PrintChannelDlg(CWnd* parent = nullptr);

    BOOL PreTranslateMessage(MSG* msg) override;

    PrintChannelViewer* m_pViewer = nullptr;
    // Panes 1..4, then the intensity graph.
    int m_nFlags[5] = {0, 0, 0, 0, 0};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
