// "Mark Comment Input": edits the comment of the mark or stimulation selected in the image viewer.
// The viewer hands its selection over as a MarkCommentTarget; OK writes the text back to it.
#pragma once

#include "BitmapButtons.h"
#include "ViewerDialogs.h"

#include "ui/Afx.h"

#include <string>

class MarkCommentDlg : public CDialog {
public:
    MarkCommentDlg(CWnd* owner, MarkCommentTarget* target);
    ~MarkCommentDlg() override;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    MarkCommentTarget* m_target;
    CHoverButton m_ok;
    CHoverButton m_cancel;
    CBrush m_white;
};
