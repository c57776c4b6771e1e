/*
 * Packs the caller's strings and public fields into one request, runs the dialog service on it and
 * copies the answers back only on success, so a cancelled dialog leaves the public fields as they
 * were.
 */
#include "ThumbnailFileDialog.h"

CThumbnailFileDialog::CThumbnailFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                                           LPCSTR filter, CWnd* parent)
    : m_pParent(parent)
{
    m_request.open = openFileDialog != FALSE;
    m_request.defaultExtension = defaultExtension ? defaultExtension : "";
    m_request.fileName = fileName ? fileName : "";
    m_request.flags = flags;
    m_request.filter = filter ? filter : "";
}

INT_PTR CThumbnailFileDialog::DoModal()
{
    m_request.initialFolder = m_initialFolder;
    m_request.filterIndex = m_nFilterIndex;
    m_request.bitDepth = m_bAllow16Bit && m_nBitDepth == 2 ? 2 : 1;
    m_request.allowSixteenBits = m_bAllow16Bit != FALSE;
    m_request.sixteenBitFilter = kSixteenBitType + 1;
    if (!ui::Dialogs()->FileDialog(m_pParent ? m_pParent->m_hWnd : nullptr, m_request))
        return IDCANCEL;
    m_nBitDepth = m_request.bitDepth == 2 ? 2 : 1;
    m_nFilterIndex = m_request.filterIndex;
    // The filter index is 1-based and the type row 0-based: filter 2 gives row 1, while 16 bits
    // give row 3 whatever the filter.
    m_nTypeIndex = m_nBitDepth == 2 ? kSixteenBitType : m_request.filterIndex - 1;
    return IDOK;
}
