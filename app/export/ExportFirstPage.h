// What the export wizards' first pages share: the time-range block, the channel checks with their
// pseudo-colour options, and the wizard protocol of "Next", "Back" and the closing button.
#pragma once

#include "ExportRounds.h"
#include "TimeRangeBlock.h"

#include "ui/BaseDialog.h"
#include "ui/SmallControls.h"

class AcquisitionServices;

// Ph, Fl1, Fl2, Multi ch.
constexpr int kExportChannels = 4;

// The pseudo-colour choice of Fl1 and Fl2, shared by the wizards until the program ends (interface
// thread only).
struct ExportPseudoColors {
    bool fl1 = false;
    bool fl2 = false;
};
ExportPseudoColors& RememberedPseudoColors();

// What the save page reads of its first page.
struct ExportFirstPageValues {
    bool channels[kExportChannels] = {true, true, true, true};
    bool pseudo[2] = {false, false};
    int range = kExportAll;
    TimeRangeValues rows;
    int selectedCount = 0;
};

class CExportFirstPage : public CBaseDialog {
public:
    CExportFirstPage(UINT templateId, CWnd* parent);
    ~CExportFirstPage() override;

    // Set by the creator; not owned.
    AcquisitionServices* m_pServices = nullptr;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    const ExportFirstPageValues& Values() const { return m_values; }
    bool IsFinished() const { return m_finished; }
    bool ShowsBlockRow() const { return m_stream; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

    // The wizard's parts. Point list: filled before the common opening.
    virtual void FillPointChoice() { }
    // Availability of Ph, Fl1, Fl2 and Multi ch for the current point choice.
    virtual void ChannelAvailability(bool available[kExportChannels]) = 0;
    // Whether any option of the wizard is chosen (its channels at least).
    virtual bool AnyOptionChosen() const;
    // The wizard's point checks and arguments of the round selection; false after its own box.
    virtual bool PointArguments(ExportRoundRequest& request) = 0;
    // Runs the save page modally: IDOK, with `completed` set after a completed save, or IDCANCEL.
    virtual INT_PTR RunSavePage(bool& completed) = 0;
    // Options of the wizard beyond the channels, set after the channel checks.
    virtual void UpdateOptionChecks() { }

    // The viewer's objective (1..3) and channel selection code; 0 without a viewer.
    virtual int ViewerObjective();
    virtual int ViewerChannelCode();

    void UpdateChannelChecks();
    void UpdateFinishButton();
    void EnableTimeRangeEdits();

    afx_msg void OnRange(UINT id);
    afx_msg void OnChannel(UINT id);
    afx_msg void OnNext();
    afx_msg void OnKillFocusEdit(UINT id);
    afx_msg LRESULT OnEditEnter(WPARAM id, LPARAM);
    afx_msg void OnSpin(UINT id, NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    ExportFirstPageValues m_values;
    bool m_finished = false;
    TimeRangeRounds m_rounds;

private:
    void LayOutBlockRow();
    void EditChanged(int id);
    void ShowRows();
    void UpdatePseudoOptions();
    bool HasMarks() const;

    bool m_stream = false;
    CEnterEdit m_edits[6];
};
