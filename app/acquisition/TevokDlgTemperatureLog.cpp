// The incubation temperature log: samples, the shared and the experiment's CSV files.
#include "TevokDlg.h"

void TevokDlg::AppendTemperatureLog(int) { }

void TevokDlg::OnTemperatureLogTimer() { }
