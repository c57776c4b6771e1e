// The "Z Stack" page of the setting panel: whether new points get Z planes, their step and counts,
// the order in which a round takes planes and channels, and the line that says why registration
// is refused. It edits the process-wide Z-stack settings.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "SmallControls.h"
#include "ZStackRules.h"

class ZStackPaneDlg : public CBaseDialog {
public:
    explicit ZStackPaneDlg(CWnd* parent = nullptr);
    ~ZStackPaneDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnShowPanel() override;

    void SetRegisterState(int code);
    void Refresh(BOOL upChanged);
    void SyncSequenceButtons();

    afx_msg void OnRegisterWithZStack();
    afx_msg void OnIndependentSteps();
    afx_msg void OnStepKillFocus();
    afx_msg void OnDownKillFocus();
    afx_msg void OnUpKillFocus();
    afx_msg void OnStepSpin(NMHDR* nm, LRESULT* result);
    afx_msg void OnDownSpin(NMHDR* nm, LRESULT* result);
    afx_msg void OnUpSpin(NMHDR* nm, LRESULT* result);
    afx_msg void OnSequenceZStackFirst();
    afx_msg void OnSequenceChannelFirst();

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    ZStackSetting ReadSetting() const;
    void StoreSetting(const ZStackSetting& setting);
    int ReadInt(int id, bool& ok) const;
    void NotifyRegisterState();
    void WarnSequenceChange(int sequence);

    CColorStatic m_message;
    CBitmapCheckButton m_zstackFirst;
    CBitmapCheckButton m_channelFirst;
    CBrush m_white;
};
