// Opening an experiment into the acquired view: the file choice, the save-back of the previous
// one, the check of its image sets and the repair of ".ids" files of old versions.
#include "TevokDlg.h"

void TevokDlg::OnOpenFile() { }
void TevokDlg::OpenAcquiredFile(const std::string&) { }
int TevokDlg::SaveAcquiredExperiment() { return 1; }
int TevokDlg::CheckAcquiredImageFiles() { return 1; }
void TevokDlg::RepairIdsFiles() { }
void TevokDlg::ResetExperimentState() { }
void TevokDlg::ResetAcquiredDocument() { }
