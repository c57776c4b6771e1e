// The marker-seek grid view: nine fields around the stage at the shown height.
#include "TevokDlg.h"

void TevokDlg::CreateMarkerSeekView()
{
    // Not made yet.
}

void TevokDlg::ShowMarkerSeekView(int)
{
    // Not made yet: the live panel stays.
}

void TevokDlg::EndMarkerSeek() { }

void TevokDlg::ResetMarkerSeek() { }
