// The time-lapse run's lifecycle and round engine.
#include "TevokDlg.h"

void TevokDlg::PreCapture(BOOL) { }

void TevokDlg::FinalCapture(BOOL) { }

LRESULT TevokDlg::OnRoundCaptureStart(WPARAM, LPARAM) { return 0; }

LRESULT TevokDlg::OnRoundCaptureFinish(WPARAM, LPARAM) { return 0; }

LRESULT TevokDlg::OnRoundCaptureError(WPARAM, LPARAM) { return 0; }

void TevokDlg::OnStreamRoundEndTimer()
{
    KillTimer(m_hStreamRoundTimer);
    m_hStreamRoundTimer = 0;
}

void TevokDlg::ReportWriteError(const std::string&) { }
