// The point list of the in-process and acquired panels: one row per point of the run, whose check
// box chooses the points the image viewer shows and whose text sums up the viewer's round (or the
// point's own conditions before that round exists). A click elsewhere opens the point's
// information read only; a change of selection is told to the main window for the viewer.
#pragma once

#include "BaseDialog.h"
#include "CellListCtrl.h"

struct CExperimentLists;

class ProcessPointListPane : public CBaseDialog {
public:
    ProcessPointListPane(UINT templateId, CWnd* parent);
    ~ProcessPointListPane() override;

    // The list refreshed with one row per point, the rows at the top of the view kept in place.
    void OnShowPanel() override;
    // Selects row `index`, or clears the selection for an index outside the list; never scrolls.
    void SelectRow(int index);
    // The first selected row, -1 when none.
    int GetSelectedPoint() const;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    CCellListCtrl& GetList() { return m_list; }

protected:
    // Columns after "No." and "Points", and the width of "Points"; the base has none.
    virtual int PointsColumnWidth() const { return 290; }
    virtual void AddColumns() { }
    // A cell of a column after "Points", filled under the document lock.
    virtual void FillExtraCell(const CExperimentLists& lists, int point, CListCellInfo& cell);
    // A click in a column after "Points"; true when the click was taken.
    virtual bool ClickExtraCell(const CellHit& hit);

    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CCellListCtrl m_list;

private:
    void ClickViewBox(int point);
    void OpenPointInfo(int point);

    int m_selectionMark = -1;
};
