// "Save image": the menu from which every save and export of a time-lapse experiment starts.
#pragma once

#include "ui/BaseDialog.h"

class AcquisitionServices;

class CSaveImageDlg : public CBaseDialog {
public:
    explicit CSaveImageDlg(CWnd* parent = nullptr);
    ~CSaveImageDlg() override;

    // Set by the creator; not owned. The document is the one of the panel that opened the chooser.
    AcquisitionServices* m_pServices = nullptr;

    BOOL OnInitDialog() override;

protected:
    afx_msg void OnIcsSave();
    afx_msg void OnExportWizard(UINT id);
    afx_msg void OnManualStack();
    DECLARE_MESSAGE_MAP()

    // Run the ICS/IDS save, the export wizard of a chooser button and the manual-stack export modally; overridden by tests.
    virtual INT_PTR RunIcsSave();
    virtual INT_PTR RunExportWizard(UINT id);
    virtual INT_PTR RunManualStack();
};
