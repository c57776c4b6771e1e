// The "Points" pane of the time-lapse setting panel: the setting document's points in dish order,
// their execute check boxes and delete images, and the way to a point's information.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"
#include "PointInfo.h"

class SettingPointListDlg : public CBaseDialog {
public:
    explicit SettingPointListDlg(CWnd* parent = nullptr);
    ~SettingPointListDlg() override;

    // A copy of the point after every point of its own and lower dishes, or at the end once
    // rounds were captured; nothing when the list is full.
    void InsertPoint(const CPointInfo& point);
    // The stored point takes the registered record whole (a registration has no ROIs or comment).
    void ReplacePoint(int row, const CPointInfo& point);
    void DeletePoint(int row);
    void ClearPoints();
    void SelectRow(int row);
    void RefreshList();
    BOOL CanDeletePoint(int row) const;

    void OnShowPanel() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    CCellListCtrl& GetList() { return m_list; }

protected:
    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDoubleClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnClear();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool Started() const;
    // What every change of the list is followed by: round records, list, guide, disk check, selection.
    void AfterPointsChanged(int scrollTo);

    CCellListCtrl m_list;
    CHoverButton m_clear;
    CImageList m_images;
    CBrush m_background;
    int m_selectionMark = -1;
};
