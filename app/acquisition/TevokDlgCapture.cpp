// The capture of a time-lapse round and of a stream.
#include "TevokDlg.h"

void TevokDlg::PrepareRound(BOOL) { }

void TevokDlg::CaptureRound(BOOL) { }

void TevokDlg::CaptureRoundByChannel(BOOL) { }

HRESULT TevokDlg::CaptureImage(long* size, CIcsImageFile::Frame&, const CObCondition&)
{
    if (size)
        *size = 0;
    return E_NOTIMPL;
}

void TevokDlg::StreamRound() { }
