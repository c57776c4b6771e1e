// The "Cell name etc..." page of the time-lapse panels: the experiment's sample, cell and user
// names and, for a divided dish on the normal stage, its quadrant names beside a drawing of the
// dish. A click on a list opens the editor of its names.
#pragma once

#include "BaseDialog.h"
#include "CellListCtrl.h"

#include <memory>

class DimensionWnd;
class NameEditorDlg;

class CellNamePaneDlg : public CBaseDialog {
public:
    explicit CellNamePaneDlg(CWnd* parent = nullptr);
    ~CellNamePaneDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnShowPanel() override;
    void OnHidePanel() override;

    // Whether the quadrant part is shown for the document: a divided dish on the normal stage.
    static bool ShowsQuadrants(const CExperimentDoc* document);

    CCellListCtrl& NamesList() { return m_names; }
    CCellListCtrl& QuadrantList() { return m_quadrants; }
    DimensionWnd* Drawing() const { return m_drawing.get(); }

protected:
    // Runs an editor modally; its result as DoModal returns it.
    virtual INT_PTR RunEditor(NameEditorDlg& editor);

    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void RefreshList(CCellListCtrl& list, int rows);
    void EditNames();
    void EditQuadrants();

    CCellListCtrl m_names;
    CCellListCtrl m_quadrants;
    std::unique_ptr<DimensionWnd> m_drawing;
    CBrush m_white;
};
