// The mark registration bar of mode 4 and its registration worker.
#include "TevokDlg.h"

void TevokDlg::CreateMarkBar()
{
    // Not made yet: mode 4 keeps its panels without the bar.
}
