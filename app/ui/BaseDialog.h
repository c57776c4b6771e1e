// The common base of the main program's panels and dialogs: the main window and the experiment
// document they work on, and the calls by which the main window shows and hides a panel.
#pragma once

#include "ui/Afx.h"

class CMainWindowServices;
class CExperimentDoc;

class CBaseDialog : public CDialog {
public:
    explicit CBaseDialog(UINT templateId, CWnd* parent = nullptr);
    ~CBaseDialog() override;

    // The main window calls these on a mode switch: refresh from the document, or stop live work.
    virtual void OnShowPanel();
    virtual void OnHidePanel();

    // Set by the creator right after creation; not owned. The main window, through what the panels
    // may ask of it.
    CMainWindowServices* m_pMainDlg = nullptr;
    CExperimentDoc* m_pDocument = nullptr;
};

// The panes a tabbed panel hosts: made on the panel with its main window and document, all at one
// place and size (the page frame's inside).
struct PaneTemplate {
    CBaseDialog* pane;
    UINT templateId;
};
void CreatePanes(CBaseDialog& host, std::initializer_list<PaneTemplate> panes, CPoint at, CSize size);
