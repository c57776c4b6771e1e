// The single-point wizard's save page: file names of the chosen channels and tables, and the
// worker that writes them.
#pragma once

#include "ExportSavePage.h"
#include "ExportSingleDlg.h"

class CSaveSingleDlg : public CExportSavePage {
public:
    explicit CSaveSingleDlg(CExportSingleDlg& firstPage);
    ~CSaveSingleDlg() override;

    const SingleExportNames& Names() const { return m_names; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OpenWizard() override;
    void EnableWizardInputs(bool enable) override;
    std::vector<int> ZListOffsets() override;
    bool HasImageOutput() const override;
    bool SnapshotValues() override;
    int RunSave() override;
    void RunAdvancedSettings() override;

    // Worker: the files, once every check passed and the folder exists.
    virtual int WriteOutputs(const ExportSaveValues& values, const SingleExportNames& names, int intensityFormat,
                             const std::string& folder, const std::vector<int>& planes,
                             const std::vector<unsigned>& flags);

    CExportSingleDlg& m_single;
    SingleExportNames m_names;
    int m_intensityFormat = 0;

private:
    // The first condition of the chosen point under the chosen objective, as Z offsets; false
    // when the point has none.
    bool ChosenStack(ZStackOffsets& stack) const;

    SingleExportNames m_namesSnapshot;
    int m_intensitySnapshot = 0;
    bool m_chosen[4] = {};
    bool m_tables[3] = {};
};
