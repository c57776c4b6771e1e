// The captured-image save dialog: the save dialog of the dialog service with its "8 bits"/"16 bits"
// pair. "16 bits" is for TIFF only: chosen, it selects the TIFF type and locks the type list.
#pragma once

#include "ui/Afx.h"

#include <string>

class CThumbnailFileDialog {
public:
    CThumbnailFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent = nullptr);

    // IDOK with the path, depth and type read back; IDCANCEL otherwise.
    INT_PTR DoModal();
    CString GetPathName() const { return CString(m_request.fileName.c_str()); }

    std::string m_initialFolder;
    int m_nFilterIndex = 1; // 1-based entry of the filter, in and out
    int m_nBitDepth = 1; // 1: 8 bits, 2: 16 bits
    int m_nTypeIndex = 0; // 0-based row of the type table
    BOOL m_bAllow16Bit = TRUE;
    // The type row that 16 bits select.
    static constexpr int kSixteenBitType = 3;

private:
    ui::FileDialogRequest m_request;
    CWnd* m_pParent;
};
