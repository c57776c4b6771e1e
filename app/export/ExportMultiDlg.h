// "Export images and data (Multi points)": the ticked points, each under every objective it was
// imaged with, into one folder per point and objective.
#pragma once

#include "ExportFirstPage.h"

#include "ui/CellListCtrl.h"

#include <vector>

class CExportMultiDlg : public CExportFirstPage {
public:
    explicit CExportMultiDlg(CWnd* parent = nullptr);
    ~CExportMultiDlg() override;

    BOOL OnInitDialog() override;
    // 0 for an index outside the list.
    bool IsPointSelected(int index) const;
    int PointCount() const { return static_cast<int>(m_selected.size()); }

protected:
    void FillPointChoice() override;
    void ChannelAvailability(bool available[kExportChannels]) override;
    void UpdateOptionChecks() override;
    bool PointArguments(ExportRoundRequest& request) override;
    INT_PTR RunSavePage(bool& completed) override;

    afx_msg void OnAllPoints();
    afx_msg LRESULT OnListCell(WPARAM, LPARAM info);
    afx_msg LRESULT OnListOpenItem(WPARAM, LPARAM hit);
    DECLARE_MESSAGE_MAP()

    void RefreshPointList();

    std::vector<bool> m_selected;

private:
    CCellListCtrl m_list;
};
