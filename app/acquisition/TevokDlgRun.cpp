// The time-lapse run's lifecycle and round engine.
#include "TevokDlg.h"

void TevokDlg::PreCapture(BOOL) { }

void TevokDlg::FinalCapture(BOOL) { }
