// The point information dialog: one point's conditions by objective and channel, its position,
// dish and comment, with "Go", "Delete" and comment editing; and the comment editor it opens.
#pragma once

#include "BaseDialog.h"
#include "BitmapButtons.h"
#include "PointInfo.h"

#include <string>

class PointInfoDlg : public CBaseDialog {
public:
    static constexpr int kResultClose = 0;
    static constexpr int kResultDelete = 1;
    static constexpr int kResultGo = 2;

    // The dialog's top-right corner goes to the anchor's; none leaves it where it opens.
    explicit PointInfoDlg(CWnd* anchor = nullptr);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;

    // Set by the opener.
    int m_point = -1;
    BOOL m_readOnly = FALSE;
    BOOL m_deleteForbidden = FALSE;
    BOOL m_goForbidden = FALSE;
    // Set when the dialog ends.
    int m_result = kResultClose;

    // The condition shown, as the radios choose it; -1 none.
    int ShownCondition() const { return m_shown; }

protected:
    afx_msg void OnDelete();
    afx_msg void OnGo();
    afx_msg void OnEditComment();
    afx_msg void OnChannel(UINT id);
    afx_msg void OnObjective(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void ShowCondition(int index);
    // The condition with that objective and channel; -1 when the point has none.
    int FindCondition(int objective, int channel) const;
    void ShowChecks();
    void Place(int id, int x, int y, int width, int height);

    CWnd* m_anchor;
    CHoverButton m_close;
    CHoverButton m_delete;
    CHoverButton m_go;
    CHoverButton m_edit;
    CBitmapCheckButton m_objectives[3];
    CPointInfo m_copy; // read under the document lock when the dialog opens
    int m_shown = -1;
    int m_checkedChannel = 0; // 0 none
    int m_checkedObjective = 0;
};

class PointCommentDlg : public CBaseDialog {
public:
    explicit PointCommentDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;

    std::string m_comment;

private:
    CHoverButton m_ok;
    CHoverButton m_cancel;
};
