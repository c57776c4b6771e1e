// "Save settings": the acquisition condition of one objective and channel, saved into a
// channel-settings file or as one of the three "Simple Setting" presets of that objective and channel.
#pragma once

#include "ui/BaseDialog.h"
#include "ui/BitmapButtons.h"

class AcquisitionServices;
class CObCondition;

class CSaveSettingsDlg : public CBaseDialog {
public:
    explicit CSaveSettingsDlg(CWnd* parent = nullptr);
    ~CSaveSettingsDlg() override;

    // Set by the creator; not owned.
    AcquisitionServices* m_pServices = nullptr;
    int m_nObjective = 1; // 1..3
    int m_nChannel = 1; // 1 Ph, 2 FL1, 3 FL2
    int m_nMode = 0; // 0 into a file, 1 as a "Simple Setting"
    int m_nSample = 0; // bright, middle, dark

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    afx_msg void OnMode();
    DECLARE_MESSAGE_MAP()

private:
    bool Live() const;
    // The preset shown and saved.
    CObCondition& Shown() const;
    void EnableSamples();

    CHoverButton m_save;
    CHoverButton m_close;
};
