// The marker-seek grid view: nine fields around the stage at the shown height.
#include "TevokDlg.h"

void TevokDlg::CreateMarkerSeekView()
{
    // Not made yet.
}
