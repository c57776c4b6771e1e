// The "Points" page of the in-process panel: the run's points with the viewer's check boxes and,
// in the Delete column, the picture that stops a point's acquisition or resumes it.
#pragma once

#include "ProcessPointList.h"

class InProcessPointListDlg : public ProcessPointListPane {
public:
    explicit InProcessPointListDlg(CWnd* parent = nullptr);
    ~InProcessPointListDlg() override;

    BOOL OnInitDialog() override;

protected:
    int PointsColumnWidth() const override { return 230; }
    void AddColumns() override;
    void FillExtraCell(const CExperimentLists& lists, int point, CListCellInfo& cell) override;
    bool ClickExtraCell(const CellHit& hit) override;

    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_images;
};
