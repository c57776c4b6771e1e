// "Save into <edition> format (ics/ids)": a copy of the experiment, restricted to the ticked points
// and the chosen rounds, saved as a new experiment in the program's own format.
#pragma once

#include "SaveWorkerDialog.h"
#include "TimeRangeBlock.h"

#include "model/IcsImageFile.h"
#include "ui/CellListCtrl.h"
#include "ui/SmallControls.h"

#include <string>
#include <vector>

// What the worker reads, copied from the controls when "Save" is pressed.
struct IcsSaveValues {
    std::string folder;
    std::string fileName;
    int range = 0;
    TimeRangeValues rows;
    std::vector<bool> points;
    bool toneCurve = false;
    bool roi = false;
};

class CIcsSaveDlg : public CSaveWorkerDialog, private IIcsExportOwner {
public:
    explicit CIcsSaveDlg(CWnd* parent = nullptr);
    ~CIcsSaveDlg() override;

    BOOL OnInitDialog() override;
    // Whether the Block row was shown at start.
    bool ShowsBlockRow() const { return m_stream; }
    const IcsSaveValues& Values() const { return m_values; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    bool SnapshotValues() override;
    void EnableInputs(BOOL enable) override;
    int RunSave() override;
    // The writing after the checks, on the worker: a result of SaveWorkerDialog.h.
    virtual int WriteCopy(const IcsSaveValues& values);

    std::vector<int> m_ticked;
    std::vector<unsigned> m_roundFlags;

    afx_msg void OnSave();
    afx_msg void OnBrowse();
    afx_msg void OnAllPoints();
    afx_msg void OnRange(UINT id);
    afx_msg void OnKillFocusEdit(UINT id);
    afx_msg LRESULT OnEditEnter(WPARAM id, LPARAM);
    afx_msg void OnSpin(UINT id, NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnListCell(WPARAM, LPARAM info);
    afx_msg LRESULT OnListOpenItem(WPARAM, LPARAM hit);
    DECLARE_MESSAGE_MAP()

    IcsSaveValues m_values;
    IcsSaveValues m_snapshot;

private:
    int GetSaveState() const override { return GetBusyState(); }
    void ShowExportProgress(int, int, const std::string&) override { }
    int WriteImages(const std::vector<int>& ticked, const std::vector<unsigned>& flags, const IcsSaveValues& v,
                    const std::string& target);
    void LayOutBlockRow();
    void EditChanged(int id);
    void ShowRows();
    void UpdateAllPointsCheck();
    void RedrawPoints();
    bool HasMarks() const;

    TimeRangeRounds m_rounds;
    bool m_stream = false;
    bool m_documentRunning = false;
    bool m_enabled = true;
    CCellListCtrl m_list;
    CEnterEdit m_edits[6];
};
