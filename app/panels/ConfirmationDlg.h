// The last question before a time-lapse starts: total rounds, total time, one row per condition
// of every point that will be captured, and the size of the image data. OK starts the run.
#pragma once

#include "BaseDialog.h"
#include "CellListCtrl.h"

#include "model/ConfirmRow.h"
#include "model/RecordArray.h"

#include <string>
#include <vector>

class CObCondition;

// The rows of the plan: per executed point, one per condition; name and X/Y on the first only.
std::vector<std::vector<std::string>> BuildConfirmRows(const CExperimentDoc& document);
// The Z column of a condition: its Z, or its Z with the first and last plane and the plane count.
std::string FormatConfirmZ(const CObCondition& condition);

class ConfirmationDlg : public CBaseDialog {
public:
    explicit ConfirmationDlg(CWnd* parent = nullptr);
    ~ConfirmationDlg() override;

    BOOL OnInitDialog() override;
    void RefreshList();

    const CRecordArray<CConfirmRow>& Rows() const { return m_rows; }
    CCellListCtrl& List() { return m_list; }

protected:
    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CCellListCtrl m_list;
    CRecordArray<CConfirmRow> m_rows;
};
