// The editor of one block of the time-lapse schedule: cycle and total time in chosen units, the
// rounds they give, the stream setting, the shortest-cycle hint and the 72-hour warning.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "SmallControls.h"

#include <string>

class TimeLapseEntryDlg : public CBaseDialog {
public:
    static constexpr int kResultClose = 0;
    static constexpr int kResultDelete = 1;
    static constexpr int kResultSave = 2;
    // Recalculate's answers.
    static constexpr int kValid = 0;
    static constexpr int kInvalidInput = 1;
    static constexpr int kCycleTooShort = 2;

    explicit TimeLapseEntryDlg(CWnd* anchor = nullptr);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

    int Recalculate();
    void UpdateRoundsLabel();
    void UpdateHint();
    void UpdateWaterWarning();
    int GetInterval() const { return m_interval; }
    void SetInterval(int seconds) { m_interval = seconds; }
    void SetRoundSeconds(int seconds) { m_roundSeconds = seconds; }

    // Set by the opener before the run; read back after it.
    unsigned m_cycleValue = 0;
    unsigned m_totalValue = 0;
    int m_interval = 60;
    int m_rounds = 2;
    std::string m_roundsText;
    unsigned m_streamTime = 1;
    BOOL m_streamOn = FALSE;
    int m_roundSeconds = 0;
    int m_result = kResultClose;
    BOOL m_newEntry = FALSE;
    BOOL m_readOnly = FALSE;
    BOOL m_firstBlock = TRUE;
    BOOL m_streamAllowed = FALSE;
    BOOL m_streamForced = FALSE;
    int m_blockIndex = -1;
    std::string m_hintText;
    std::string m_warningText;

protected:
    afx_msg void OnSave();
    afx_msg void OnDelete();
    afx_msg void OnUnitChanged();
    afx_msg void OnValueKillFocus();
    afx_msg void OnStreamTimeKillFocus();
    afx_msg void OnStreamSetting();
    DECLARE_MESSAGE_MAP()

private:
    // The three edits within their bounds; false (values unchanged) when one is not a number in range.
    bool ReadControls();
    void ShowValues();
    int Multiplier(int comboId) const;
    void SelectUnit(int comboId, int multiplier);

    CWnd* m_anchor;
    CColorStatic m_warning;
    CHoverButton m_save;
    CHoverButton m_delete;
    CHoverButton m_close;
};
