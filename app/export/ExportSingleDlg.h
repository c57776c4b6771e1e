// "Export images and data (Single point)": one point under one objective, as images or movies of
// its channels and the experiment's three tables.
#pragma once

#include "ExportFirstPage.h"

class CExportSingleDlg : public CExportFirstPage {
public:
    explicit CExportSingleDlg(CWnd* parent = nullptr);
    ~CExportSingleDlg() override;

    // The chosen point (1-based) and objective; 0 when no item is selected.
    int ChosenPoint() const { return m_pointChoice / 10; }
    int ChosenObjective() const { return m_pointChoice % 10; }
    // Intensity data, time-lapse log, mark comment.
    bool Tables(int index) const { return m_tables[index]; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void FillPointChoice() override;
    void ChannelAvailability(bool available[kExportChannels]) override;
    void UpdateOptionChecks() override;
    bool AnyOptionChosen() const override;
    bool PointArguments(ExportRoundRequest& request) override;
    INT_PTR RunSavePage(bool& completed) override;

    afx_msg void OnPointChanged();
    DECLARE_MESSAGE_MAP()

private:
    void ReadPointChoice();

    int m_pointChoice = 0;
    bool m_tables[3] = {true, true, true};
};
