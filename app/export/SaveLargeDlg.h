// The large-image wizard's save page (the multi-point template under its own caption): one base
// name, and the worker that stitches the first page's tiles round by round.
#pragma once

#include "ExportLargeDlg.h"
#include "ExportSavePage.h"

class CSaveLargeDlg : public CExportSavePage {
public:
    explicit CSaveLargeDlg(CExportLargeDlg& firstPage);
    ~CSaveLargeDlg() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OpenWizard() override;
    void EnableWizardInputs(bool enable) override;
    std::vector<int> ZListOffsets() override;
    bool HasImageOutput() const override { return true; }
    bool LargeImage() const override { return true; }
    bool SnapshotValues() override;
    int RunSave() override;
    void RunAdvancedSettings() override;

    // Worker: asks once a run whether an existing file may be overwritten; false stops the run.
    virtual bool ConfirmOverwrite(const std::string& path);

    CExportLargeDlg& m_large;
    std::string m_baseName;

private:
    std::string m_baseSnapshot;
    std::vector<int> m_tilesSnapshot;
    TilingProposal m_tilingSnapshot;
    int m_objectiveSnapshot = 0;
    bool m_overwriteConfirmed = false;
};
