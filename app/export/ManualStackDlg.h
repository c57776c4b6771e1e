// "Export to MAN file": the raw 16-bit frames of one objective as one TIFF per point, channel, Z plane
// and round, with a ".man" index that lists each file at a plate-like position.
#pragma once

#include "ManualStackRules.h"
#include "SaveWorkerDialog.h"
#include "TimeRangeBlock.h"

#include "ui/SmallControls.h"

#include <cstdio>
#include <string>
#include <vector>

// What the worker reads, copied from the controls when "Save" is pressed.
struct ManualStackValues {
    int pointChoice = 0; // item data: (point index + 1) x 10 + objective, or the objective for all points
    bool channels[3] = {true, true, true};
    int range = 0;
    TimeRangeValues rows;
    std::string folder;
    std::string fileName;
};

class CManExportDlg : public CSaveWorkerDialog {
public:
    explicit CManExportDlg(CWnd* parent = nullptr);
    ~CManExportDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    const ManualStackValues& Values() const { return m_values; }
    bool ShowsBlockRow() const { return m_stream; }
    bool Completed() const { return m_saved.load(); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    bool SnapshotValues() override;
    void EnableInputs(BOOL enable) override;
    int RunSave() override;

    // The viewer's objective (1..3); 0 without a viewer.
    virtual int ViewerObjective();
    // The index file, opened for writing; null when it cannot be created.
    virtual std::FILE* OpenIndex(const std::string& path);

    afx_msg void OnSave();
    afx_msg void OnBrowse();
    afx_msg void OnPointChanged();
    afx_msg void OnRange(UINT id);
    afx_msg void OnKillFocusEdit(UINT id);
    afx_msg LRESULT OnEditEnter(WPARAM id, LPARAM);
    afx_msg void OnSpin(UINT id, NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnExportDone(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    ManualStackValues m_values;
    ManualStackValues m_snapshot;

private:
    std::vector<std::vector<ManualStackCondition>> ReadConditions() const;
    void FillPointChoice();
    void ReadPointChoice();
    void UpdateChannelChecks();
    void EnableTimeRangeEdits();
    void LayOutBlockRow();
    void EditChanged(int id);
    void ShowRows();
    bool HasMarks() const;
    int WriteIndexAndImages(const std::vector<ManualStackPoint>& points, const std::vector<unsigned>& flags,
                            int objective, const std::string& folder, const std::string& name);

    TimeRangeRounds m_rounds;
    bool m_stream = false;
    // The folder the worker settled on; shown once it is done.
    std::string m_resolvedFolder;
    CEnterEdit m_edits[6];
};
