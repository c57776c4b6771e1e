/*
 * Lays out a shared comment template in code, fills it from the target when it opens and writes
 * the text back on OK. Cancel leaves the target untouched. The target is held as a plain pointer,
 * so it must outlive the dialog; with a null one the dialog opens empty and OK stores nothing.
 */
#include "MarkCommentDlg.h"

#include "WaitUtil.h"

#include "res/ListResourceIds.h"

BEGIN_MESSAGE_MAP(MarkCommentDlg, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// The template is shared with the point comment editor, which names it otherwise.
MarkCommentDlg::MarkCommentDlg(CWnd* owner, MarkCommentTarget* target)
    : CDialog(IDD_POINT_COMMENT, owner), m_target(target)
{ }

MarkCommentDlg::~MarkCommentDlg() = default;

void MarkCommentDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

BOOL MarkCommentDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches both buttons, so it has to come before
    // their bitmaps are loaded.
    CDialog::OnInitDialog();
    SetWindowText("Mark Comment Input");
    m_white.CreateSolidBrush(RGB(255, 255, 255));
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    GetDlgItem(IDC_COMMENT_LABEL)->MoveWindow(20, 12, 266, 24);
    GetDlgItem(IDC_COMMENT)->MoveWindow(33, 44, 238, 84);
    m_ok.SetWindowPos(nullptr, 20, 144, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 162, 144, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 304, 195);
    const std::string comment = m_target ? m_target->GetSelectedComment() : std::string();
    SetDlgItemText(IDC_COMMENT, comment.c_str());
    return TRUE;
}

HBRUSH MarkCommentDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The brush stays owned by the dialog; Windows only borrows the handle, so m_white must live
    // as long as the edit control.
    if (wnd && wnd->GetDlgCtrlID() == IDC_COMMENT) {
        dc->SetBkColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(m_white.GetSafeHandle());
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL MarkCommentDlg::PreTranslateMessage(MSG* msg)
{
    // Enter makes a new line in the comment and never closes the dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        CWnd* edit = GetDlgItem(IDC_COMMENT);
        // Enter pressed on another control is swallowed here, before the dialog can take it as OK.
        if (!edit || msg->hwnd != edit->m_hWnd)
            return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void MarkCommentDlg::OnOK()
{
    CString text;
    GetDlgItemText(IDC_COMMENT, text);
    if (m_target)
        m_target->SetSelectedComment(std::string(text));
    EndDialog(IDOK);
}
