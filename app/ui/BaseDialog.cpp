#include "BaseDialog.h"

CBaseDialog::CBaseDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) { }

// The platform dialog destroys its window; the two pointers are borrowed.
CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::OnShowPanel() { }
void CBaseDialog::OnHidePanel() { }
