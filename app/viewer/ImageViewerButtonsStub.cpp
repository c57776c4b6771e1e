// Placeholders for the channel and tool button states until their definitions land.
#include "ImageViewerDlg.h"

void CImageViewerDlg::UpdateChannelButtons() { }
void CImageViewerDlg::SyncChannelButtons() { }
void CImageViewerDlg::SyncToolButtons() { }
void CImageViewerDlg::SyncZSlider() { }
void CImageViewerDlg::UpdateZStackControls() { }
