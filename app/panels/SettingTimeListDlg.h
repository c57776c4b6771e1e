// The "Time" pane of the time-lapse setting panel: the blocks of the setting document's schedule,
// added with "New", changed or deleted through the block editor, cleared with "Clear".
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "CellListCtrl.h"
#include "TimeLapseSetting.h"

class TimeLapseEntryDlg;

class SettingTimeListDlg : public CBaseDialog {
public:
    explicit SettingTimeListDlg(CWnd* parent = nullptr);
    ~SettingTimeListDlg() override;

    void AddBlock(const CTimeLapseSetting& block);
    void ReplaceBlock(int row, const CTimeLapseSetting& block);
    void DeleteBlock(int row);
    void ClearSchedule();
    void UpdateColumns();
    void RefreshList();

    void OnShowPanel() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override { }
    void OnCancel() override { }

    CCellListCtrl& GetList() { return m_list; }

protected:
    afx_msg LRESULT OnListCell(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListOpenItem(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListDoubleClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnNew();
    afx_msg void OnClear();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool Started() const;
    // Whether the editor of block `row` (-1: a new one) shows the stream group.
    bool StreamAllowed(int row) const;
    void Refresh();
    void AfterScheduleChanged();
    void PrepareEditor(TimeLapseEntryDlg& editor) const;

    CCellListCtrl m_list;
    CHoverButton m_new;
    CHoverButton m_clear;
    CImageList m_images;
    CBrush m_background;
    bool m_streamColumns = false;
};
