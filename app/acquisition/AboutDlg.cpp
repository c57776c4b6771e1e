/*
 * Draws the version text into the edition's bitmap first and then fits both the picture control
 * and the dialog to it, so the bitmap's size alone decides the window's.
 */
#include "AboutDlg.h"

#include "Settings.h"
#include "WaitUtil.h"

#include "res/ResourceIds.h"

BEGIN_MESSAGE_MAP(AboutDlg, CDialog)
ON_STN_CLICKED(IDC_ABOUT_PICTURE, OnPictureClicked)
END_MESSAGE_MAP()

AboutDlg::AboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) { }

BOOL AboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString caption;
    caption.Format("About %s", GetEditionTitle().c_str());
    SetWindowText(caption);
    m_picture.LoadBitmap(g_settings->edition == 1 ? IDB_SPLASH_SECOND_EDITION : IDB_SPLASH_FIRST_EDITION);
    DrawVersionText(m_picture);
    BITMAP info{};
    m_picture.GetBitmap(&info);
    if (CStatic* picture = static_cast<CStatic*>(GetDlgItem(IDC_ABOUT_PICTURE))) {
        // The control is given the handle of m_picture, which as a member lives as long as the
        // dialog object.
        picture->SetBitmap(static_cast<HBITMAP>(m_picture.GetSafeHandle()));
        picture->SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER);
    }
    SetClientSize(*this, info.bmWidth, info.bmHeight);
    return TRUE;
}

void AboutDlg::OnPictureClicked() { EndDialog(IDCANCEL); }
