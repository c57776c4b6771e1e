/*
 * Gives panels empty show and hide hooks to override, and builds a host's panes from a table.
 */
#include "BaseDialog.h"

CBaseDialog::CBaseDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) { }

// The platform dialog destroys its window; the two pointers are borrowed.
CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::OnShowPanel() { }
void CBaseDialog::OnHidePanel() { }

void CreatePanes(CBaseDialog& host, std::initializer_list<PaneTemplate> panes, CPoint at, CSize size)
{
    for (const PaneTemplate& p : panes) {
        // Both pointers are set before Create, because the pane's OnInitDialog runs inside that
        // call.
        p.pane->m_pMainDlg = host.m_pMainDlg;
        p.pane->m_pDocument = host.m_pDocument;
        p.pane->Create(p.templateId, &host);
        p.pane->SetWindowPos(nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER);
    }
}
