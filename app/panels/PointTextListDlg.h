// A small panel of the main window that prints the name and stage position in micrometres of
// each point the image viewer shows.
#pragma once

#include "BaseDialog.h"

#include <string>
#include <vector>

class CExperimentDoc;

// The panel's lines: one per point with the display flag, at the position recorded for it in
// `round` when the document holds that round, else at its own position.
std::vector<std::string> FormatPointTextLines(const CExperimentDoc& doc, int round);

class PointTextListDlg : public CBaseDialog {
public:
    explicit PointTextListDlg(CWnd* parent = nullptr);
    ~PointTextListDlg() override;

    void OnShowPanel() override;
    void OnOK() override { }
    void OnCancel() override { }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnPointsChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CFont m_font;
};
