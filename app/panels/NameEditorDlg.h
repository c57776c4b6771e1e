// The two modal editors of an experiment's names: "Cell name etc..." (sample, cell and user name)
// and "Dimension" (the four quadrant names of a divided dish). Both show one row per name and end
// with IDOK; the caller applies the names only when the result is kNameEditorChanged.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"

#include <array>
#include <string>
#include <vector>

// m_result after Change; Close leaves 0.
constexpr int kNameEditorChanged = 2;
constexpr int kNameMaxChars = 64;

class NameEditorDlg : public CBaseDialog {
public:
    ~NameEditorDlg() override;

    // 0 after Close, kNameEditorChanged after Change.
    int m_result = 0;
    // Set by the caller before the run: hides Change.
    BOOL m_readOnly = FALSE;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Close: ends with IDOK and leaves the names as they were.
    void OnOK() override;
    afx_msg void OnChange();

    // The edited names, in row order; filled from the document at initialisation.
    std::vector<std::string> Names() const;

protected:
    struct Row {
        int labelId;
        int editId;
    };
    NameEditorDlg(UINT templateId, CWnd* parent, std::vector<Row> rows);
    virtual std::vector<std::string> ReadDocument() const = 0;

    DECLARE_MESSAGE_MAP()

private:
    CWnd* m_parent;
    std::vector<Row> m_rows;
    std::vector<CString> m_names;
    CHoverButton m_close;
    CHoverButton m_change;
};

class CellNameDlg : public NameEditorDlg {
public:
    explicit CellNameDlg(CWnd* parent);
    // Sample, cell and user name into the document's header.
    void ApplyTo(CExperimentDoc& document) const;

protected:
    std::vector<std::string> ReadDocument() const override;
};

class DimensionDlg : public NameEditorDlg {
public:
    explicit DimensionDlg(CWnd* parent);
    // The four quadrant names into the document's divided dish.
    void ApplyTo(CExperimentDoc& document) const;

protected:
    std::vector<std::string> ReadDocument() const override;
};

// Where an editor of `rows` rows places its parts (client pixels).
struct NameEditorLayout {
    CRect frame;
    std::vector<CRect> labels;
    std::vector<CRect> edits;
    CPoint change;
    CPoint close;
    CSize client;
};
NameEditorLayout ComputeNameEditorLayout(int rows);
