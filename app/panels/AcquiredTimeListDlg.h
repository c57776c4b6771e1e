// The "Time" page of the acquired-images panel: the experiment's schedule, one row per block. A
// click on a row shows the block in the schedule editor, read only.
#pragma once

#include "BaseDialog.h"
#include "CellListCtrl.h"

class TimeLapseEntryDlg;

constexpr UINT IDD_ACQUIRED_TIME_LIST = 234;
constexpr int IDC_ACQUIRED_TIME_LIST = 1215;

class AcquiredTimeListDlg : public CBaseDialog {
public:
    explicit AcquiredTimeListDlg(CWnd* parent = nullptr);
    ~AcquiredTimeListDlg() override;

    // Column headers by the plan's kind and the rows again, the rows at the top of the view kept.
    void OnShowPanel() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    CCellListCtrl& GetList() { return m_list; }

protected:
    // Runs the editor modally; its result is not used.
    virtual INT_PTR RunEditor(TimeLapseEntryDlg& editor);

    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    CCellListCtrl m_list;
    CBrush m_background;
};
