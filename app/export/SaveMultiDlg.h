// The multi-point wizard's save page: one base name, and the worker that writes every ticked
// point under each of its objectives.
#pragma once

#include "ExportMultiDlg.h"
#include "ExportSavePage.h"

class CSaveMultiDlg : public CExportSavePage {
public:
    explicit CSaveMultiDlg(CExportMultiDlg& firstPage);
    ~CSaveMultiDlg() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OpenWizard() override;
    void EnableWizardInputs(bool enable) override;
    std::vector<int> ZListOffsets() override;
    bool HasImageOutput() const override { return true; }
    bool SnapshotValues() override;
    int RunSave() override;
    void RunAdvancedSettings() override;

    // Worker: asks once a run whether an existing file may be overwritten; false stops the run.
    bool ConfirmOverwrite(const std::string& path);

    CExportMultiDlg& m_multi;
    std::string m_baseName;

private:
    std::string m_baseSnapshot;
    std::vector<bool> m_pointsSnapshot;
    bool m_overwriteConfirmed = false;
};
