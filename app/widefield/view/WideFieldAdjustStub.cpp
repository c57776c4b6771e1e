// Stand-ins for the view's registration and save until the adjustment part lands: nothing is shown,
// the call is logged, and no area is registrable.
#include "WideFieldDlg.h"

#include "LogFile.h"

void WideFieldDlg::OnRegisterPoints() { g_appLog.Write("Widefield", "registering points is not built yet.", 1); }

void WideFieldDlg::OnSaveImage() { g_appLog.Write("Widefield", "saving the image is not built yet.", 1); }

BOOL WideFieldDlg::UpdateRegisterState(BOOL) { return FALSE; }
