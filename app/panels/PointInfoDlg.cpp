/*
 * Shows one point of the list, one condition at a time, and lets the user edit its comment or ask
 * for deletion or a move. OnInitDialog copies the point under the lock, and the display then works
 * from that copy. The channel and objective radios form a pair that FindCondition turns into a
 * condition index, which ShowCondition puts on the controls. Delete and Go only leave a code in
 * m_result for the caller to act on; the comment is the one thing written to the document here.
 */
#include "PointInfoDlg.h"

#include "ExperimentDoc.h"
#include "MainWindowServices.h"
#include "NameTables.h"
#include "PointListRules.h"
#include "WaitUtil.h"
#include "res/ListResourceIds.h"
#include "res/SetPanelResourceIds.h"

#include <cstdio>

namespace {

// Index k in these tables stands for channel or objective k + 1, the numbering the conditions use.
constexpr int kChannelIds[3] = {IDC_INFO_PH, IDC_INFO_FL1, IDC_INFO_FL2};
constexpr int kObjectiveIds[3] = {IDC_INFO_OBJECTIVE1, IDC_INFO_OBJECTIVE2, IDC_INFO_OBJECTIVE3};
constexpr int kFieldIds[3] = {IDC_INFO_FOV1, IDC_INFO_FOV2, IDC_INFO_FOV3};

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Ph gets a range of one id so that it shares OnChannel, which needs the clicked id, with the two
// FL radios.
BEGIN_MESSAGE_MAP(PointInfoDlg, CBaseDialog)
ON_BN_CLICKED(IDC_INFO_DELETE, OnDelete)
ON_BN_CLICKED(IDC_INFO_GO, OnGo)
ON_BN_CLICKED(IDC_INFO_EDIT, OnEditComment)
ON_CONTROL_RANGE(BN_CLICKED, IDC_INFO_PH, IDC_INFO_PH, OnChannel)
ON_CONTROL_RANGE(BN_CLICKED, IDC_INFO_FL1, IDC_INFO_FL2, OnChannel)
ON_CONTROL_RANGE(BN_CLICKED, IDC_INFO_OBJECTIVE1, IDC_INFO_OBJECTIVE3, OnObjective)
END_MESSAGE_MAP()

PointInfoDlg::PointInfoDlg(CWnd* anchor) : CBaseDialog(IDD_POINT_INFO, anchor), m_anchor(anchor) { }

void PointInfoDlg::Place(int id, int x, int y, int width, int height)
{
    if (CWnd* item = GetDlgItem(id))
        item->MoveWindow(x, y, width, height);
}

BOOL PointInfoDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const int mode = m_pMainDlg->GetMode();
    if (mode == 2 || mode == 3) {
        m_pMainDlg->ViewerAbortCalculation();
        m_pMainDlg->ViewerTogglePlayback(TRUE);
    }
    {
        // Copied under the lock, so later reads need none and a changing list cannot alter what is
        // shown. An index outside the list leaves the copy as it was, which the code below handles
        // as a point without conditions if it is empty.
        auto lists = m_pDocument->Lists();
        if (m_point >= 0 && m_point < lists->points.GetSize())
            m_copy = lists->points[m_point];
    }
    const int nosepiece = m_pDocument->nosepieceType;

    // The objective faces by nosepiece (the low one's three, else the normal one's), captioned with
    // the magnification as the condition panel's are.
    static constexpr UINT kLowFaces[3][2] = {{IDB_OBJECTIVE_10X, IDB_OBJECTIVE_10X_CHECKED},
                                             {IDB_OBJECTIVE_20X, IDB_OBJECTIVE_20X_CHECKED},
                                             {IDB_OBJECTIVE_40X, IDB_OBJECTIVE_40X_CHECKED}};
    static constexpr UINT kNormalFaces[3][2] = {{IDB_OBJECTIVE_20X, IDB_OBJECTIVE_20X_CHECKED},
                                                {IDB_OBJECTIVE_40X, IDB_OBJECTIVE_40X_CHECKED},
                                                {IDB_OBJECTIVE_80X, IDB_OBJECTIVE_80X_CHECKED}};
    // Every nosepiece value other than 1 gets the normal faces.
    const auto& faces = nosepiece == 1 ? kLowFaces : kNormalFaces;
    for (int slot = 0; slot < 3; ++slot) {
        // Unnamed channels keep the template's caption.
        const std::string name = m_pDocument->filterSettings.GetName(slot + 1);
        if (!name.empty())
            SetDlgItemText(kChannelIds[slot], name.c_str());
        m_objectives[slot].SubclassDlgItem(kObjectiveIds[slot], this);
        m_objectives[slot].LoadBitmaps(faces[slot][0], faces[slot][1], faces[slot][0]);
        const std::string objective = GetObjectiveName(slot + 1, nosepiece);
        m_objectives[slot].SetWindowText(objective.c_str());
        m_objectives[slot].SetToolTipText(objective.c_str());
    }
    SetUpHoverButtons(*this,
                      {
                          {&m_close, IDOK, IDB_CLOSE, IDB_CLOSE_PRESSED, "Close"},
                          {&m_delete, IDC_INFO_DELETE, IDB_DELETE, IDB_DELETE_PRESSED, "Delete"},
                          {&m_go, IDC_INFO_GO, IDB_GO, IDB_GO_PRESSED, "Go"},
                          {&m_edit, IDC_INFO_EDIT, IDB_EDIT_COMMENT, IDB_EDIT_COMMENT_PRESSED, "Edit comment"},
                      });
    if (m_readOnly || m_deleteForbidden)
        GetDlgItem(IDC_INFO_DELETE)->ShowWindow(SW_HIDE);
    if (m_readOnly || m_goForbidden)
        GetDlgItem(IDC_INFO_GO)->ShowWindow(SW_HIDE);
    // The comment belongs to the setting or running document; an acquired one stays as saved.
    if (mode == 3)
        GetDlgItem(IDC_INFO_EDIT)->ShowWindow(SW_HIDE);

    // Layout: radios on top, the value rows in their frame, position and comment below.
    for (int k = 0; k < 3; ++k) {
        Place(kChannelIds[k], 20 + 60 * k, 12, 56, 24);
        Place(kObjectiveIds[k], 20 + 120 * k, 44, 64, 24);
        Place(kFieldIds[k], 80 + 120 * k, 50, 60, 16);
    }
    Place(IDC_INFO_FRAME, 12, 74, 374, 128);
    Place(IDC_INFO_DIA_LABEL, 24, 90, 100, 16);
    Place(IDC_INFO_DIA_VALUE, 130, 90, 50, 16);
    Place(IDC_INFO_DIA_SLIDER, 190, 86, 180, 24);
    // The epi row takes the same rectangles as the dia row above; ShowCondition shows one of them
    // and hides the other.
    Place(IDC_INFO_EPI_LABEL, 24, 90, 100, 16);
    Place(IDC_INFO_EPI_VALUE, 130, 90, 50, 16);
    Place(IDC_INFO_EPI_SLIDER, 190, 86, 180, 24);
    Place(IDC_INFO_EXPOSURE_LABEL, 24, 118, 100, 16);
    Place(IDC_INFO_EXPOSURE, 130, 116, 120, 20);
    Place(IDC_INFO_GAIN_LABEL, 24, 146, 100, 16);
    Place(IDC_INFO_GAIN_VALUE, 130, 146, 50, 16);
    Place(IDC_INFO_GAIN_SLIDER, 190, 142, 180, 24);
    Place(IDC_INFO_RESOLUTION_LABEL, 24, 174, 100, 16);
    Place(IDC_INFO_RESOLUTION, 130, 172, 120, 20);
    Place(IDC_INFO_DISH_LABEL, 24, 214, 40, 16);
    Place(IDC_INFO_DISH, 70, 212, 60, 20);
    Place(IDC_INFO_X_LABEL, 24, 242, 20, 16);
    Place(IDC_INFO_X, 50, 240, 100, 20);
    Place(IDC_INFO_Y_LABEL, 160, 242, 20, 16);
    Place(IDC_INFO_Y, 186, 240, 100, 20);
    Place(IDC_INFO_Z_LABEL, 24, 270, 20, 16);
    Place(IDC_INFO_Z, 50, 268, 320, 20);
    Place(IDC_COMMENT_LABEL, 24, 298, 80, 16);
    Place(IDC_INFO_EDIT, 300, 294, 70, 22);
    Place(IDC_COMMENT, 24, 320, 346, 50);
    Place(IDC_INFO_GO, 16, 380, 116, 32);
    Place(IDC_INFO_DELETE, 141, 380, 116, 32);
    Place(IDOK, 266, 380, 116, 32);
    SetClientSize(*this, 398, 419);
    // Lines up the right edges and tops. It comes after SetClientSize because it needs the
    // dialog's final outer width.
    if (m_anchor && m_anchor->m_hWnd) {
        CRect anchor;
        CRect own;
        m_anchor->GetWindowRect(anchor);
        GetWindowRect(own);
        SetWindowPos(nullptr, anchor.right - own.Width(), anchor.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    // The field size depends on both the camera model and the objective's magnification on this
    // nosepiece, so it is computed here instead of being fixed in the template.
    for (int k = 0; k < 3; ++k) {
        double width = 0;
        double height = 0;
        GetFieldOfViewScaled(m_pDocument->ccdModel, GetObjectiveMagnification(k + 1, nosepiece), width, height);
        char text[64];
        std::snprintf(text, sizeof text, "%.0lfx%.0lf um", width, height);
        SetDlgItemText(kFieldIds[k], text);
    }
    // Ranges come before the ShowCondition call below, because a slider clips its position to its
    // range: under the control's default 0 to 100, a light of 200 would land on 100.
    static_cast<CSliderCtrl*>(GetDlgItem(IDC_INFO_DIA_SLIDER))->SetRange(0, 255);
    static_cast<CSliderCtrl*>(GetDlgItem(IDC_INFO_EPI_SLIDER))->SetRange(1, 6);
    static_cast<CSliderCtrl*>(GetDlgItem(IDC_INFO_GAIN_SLIDER))->SetRange(0, 22);

    // Reveals the radios and field sizes that at least one condition uses. Nothing is hidden here,
    // so the others keep the visibility the template gave them. Values outside 1 to 3 are skipped,
    // as they have no entry in the id tables.
    for (int k = 0; k < m_copy.conditions.GetSize(); ++k) {
        const CObCondition& c = m_copy.conditions[k];
        if (c.filter >= 1 && c.filter <= 3)
            GetDlgItem(kChannelIds[c.filter - 1])->ShowWindow(SW_SHOW);
        if (c.objective >= 1 && c.objective <= 3) {
            GetDlgItem(kObjectiveIds[c.objective - 1])->ShowWindow(SW_SHOW);
            GetDlgItem(kFieldIds[c.objective - 1])->ShowWindow(SW_SHOW);
        }
    }

    SetDlgItemText(IDC_COMMENT, m_copy.comment.c_str());
    SetDlgItemText(IDC_INFO_X, Format("%.2lf um", PulsesToMicronsXY(m_copy.pointX)).c_str());
    SetDlgItemText(IDC_INFO_Y, Format("%.2lf um", PulsesToMicronsXY(m_copy.pointY)).c_str());
    // A well number of 0 or less means no well applies, so the field goes together with its label.
    if (m_copy.pointDish > 0) {
        SetDlgItemText(IDC_INFO_DISH, std::to_string(m_copy.pointDish).c_str());
    } else {
        GetDlgItem(IDC_INFO_DISH)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_INFO_DISH_LABEL)->ShowWindow(SW_HIDE);
    }
    // A point without conditions passes -1, which ShowCondition ignores, leaving the value fields
    // untouched.
    ShowCondition(m_copy.conditions.GetSize() > 0 ? 0 : -1);
    return TRUE;
}

// Puts one condition of the copy on the controls; an index outside the list changes nothing. The
// radio choice is set from the condition first, so the checks and the values below them agree.
void PointInfoDlg::ShowCondition(int index)
{
    if (index < 0 || index >= m_copy.conditions.GetSize())
        return;
    m_shown = index;
    const CObCondition& c = m_copy.conditions[index];
    m_checkedChannel = c.filter;
    m_checkedObjective = c.objective;
    ShowChecks();
    // Filter 1 has its light shown as a plain number on the dia slider; the other filters show a
    // named lamp level on the epi slider.
    const bool phase = c.filter == 1;
    for (int id : {IDC_INFO_DIA_LABEL, IDC_INFO_DIA_VALUE, IDC_INFO_DIA_SLIDER})
        GetDlgItem(id)->ShowWindow(phase ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_INFO_EPI_LABEL, IDC_INFO_EPI_VALUE, IDC_INFO_EPI_SLIDER})
        GetDlgItem(id)->ShowWindow(phase ? SW_HIDE : SW_SHOW);
    if (phase) {
        SetDlgItemText(IDC_INFO_DIA_VALUE, std::to_string(c.light).c_str());
        static_cast<CSliderCtrl*>(GetDlgItem(IDC_INFO_DIA_SLIDER))->SetPos(c.light);
    } else {
        SetDlgItemText(IDC_INFO_EPI_VALUE, GetEpiLampLevelName(c.light).c_str());
        static_cast<CSliderCtrl*>(GetDlgItem(IDC_INFO_EPI_SLIDER))->SetPos(c.light);
    }
    SetDlgItemText(IDC_INFO_EXPOSURE, c.GetExposureText().c_str());
    SetDlgItemText(IDC_INFO_GAIN_VALUE, Format("%.2lf", c.detailedgain).c_str());
    static_cast<CSliderCtrl*>(GetDlgItem(IDC_INFO_GAIN_SLIDER))->SetPos(c.gain);
    SetDlgItemText(IDC_INFO_RESOLUTION, GetResolutionName(c.resolution).c_str());
    SetDlgItemText(IDC_INFO_Z, FormatConditionZ(c).c_str());
}

// Searches in list order and returns the first match, so of two conditions with the same objective
// and channel the radios reach the earlier one. -1 means the point has no such pair.
int PointInfoDlg::FindCondition(int objective, int channel) const
{
    for (int k = 0; k < m_copy.conditions.GetSize(); ++k)
        if (m_copy.conditions[k].objective == objective && m_copy.conditions[k].filter == channel)
            return k;
    return -1;
}

// Sets both groups from the two stored choices, clearing the radios not chosen. A choice of 0
// leaves its whole group unchecked.
void PointInfoDlg::ShowChecks()
{
    for (int k = 0; k < 3; ++k) {
        static_cast<CButton*>(GetDlgItem(kChannelIds[k]))
            ->SetCheck(m_checkedChannel == k + 1 ? BST_CHECKED : BST_UNCHECKED);
        static_cast<CButton*>(GetDlgItem(kObjectiveIds[k]))
            ->SetCheck(m_checkedObjective == k + 1 ? BST_CHECKED : BST_UNCHECKED);
    }
}

// A radio keeps the user's choice even where the point has no condition for it, so that the
// other group's radio then reaches the condition of both choices.
void PointInfoDlg::OnChannel(UINT id)
{
    m_checkedChannel = id == IDC_INFO_PH ? 1 : id == IDC_INFO_FL1 ? 2 : 3;
    // With no objective chosen yet the search uses the first one, since 0 names no slot.
    if (m_checkedObjective == 0)
        m_checkedObjective = 1;
    // Take a point with objective 1 on Ph, now shown, and objective 2 on FL1. Clicking FL1 looks
    // for objective 1 with channel 2 and finds none, so only the checks move and the old values
    // stay. Clicking objective 2 then finds the pair and shows its values.
    const int found = FindCondition(m_checkedObjective, m_checkedChannel);
    if (found >= 0)
        ShowCondition(found);
    else
        ShowChecks();
}

void PointInfoDlg::OnObjective(UINT id)
{
    // Relies on the three objective ids being consecutive: the third gives 2 + 1 = 3.
    m_checkedObjective = static_cast<int>(id) - IDC_INFO_OBJECTIVE1 + 1;
    if (m_checkedChannel == 0)
        m_checkedChannel = 1;
    const int found = FindCondition(m_checkedObjective, m_checkedChannel);
    if (found >= 0)
        ShowCondition(found);
    else
        ShowChecks();
}

// Swallows Enter before the dialog handles it, since it would otherwise press the default button
// and could close the dialog.
BOOL PointInfoDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// Close, Delete and Go all end with IDOK, so the caller has to tell them apart by m_result.
void PointInfoDlg::OnOK()
{
    m_result = kResultClose;
    EndDialog(IDOK);
}

void PointInfoDlg::OnDelete()
{
    // Anything but OK keeps the dialog open with m_result unchanged.
    if (::MessageBox(m_hWnd, "Delete from point list", nullptr, MB_OKCANCEL) != IDOK)
        return;
    // The point is still in the list at this stage; removing it is left to the caller.
    m_result = kResultDelete;
    EndDialog(IDOK);
}

void PointInfoDlg::OnGo()
{
    m_result = kResultGo;
    EndDialog(IDOK);
}

// Edits the comment in a nested modal dialog that starts from the copy's text. Cancel leaves both
// the copy and the document alone.
void PointInfoDlg::OnEditComment()
{
    PointCommentDlg editor(this);
    editor.m_pMainDlg = m_pMainDlg;
    editor.m_pDocument = m_pDocument;
    editor.m_comment = m_copy.comment;
    if (editor.DoModal() != IDOK)
        return;
    {
        // Locked only after the editor has closed, so the lock is not held while the user types.
        // The index is checked again because the list may have become shorter meanwhile; in that
        // case the edit is dropped.
        auto lists = m_pDocument->Lists();
        if (m_point < 0 || m_point >= lists->points.GetSize())
            return;
        lists->points[m_point].comment = editor.m_comment;
    }
    // The copy and the field follow only after the document took the text, so the dialog never
    // shows a comment that was not stored.
    m_copy.comment = editor.m_comment;
    SetDlgItemText(IDC_COMMENT, m_copy.comment.c_str());
}

PointCommentDlg::PointCommentDlg(CWnd* parent) : CBaseDialog(IDD_POINT_COMMENT, parent) { }

BOOL PointCommentDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetWindowText("Edit comment");
    SetClientSize(*this, 304, 195);
    GetDlgItem(IDC_COMMENT_LABEL)->MoveWindow(20, 12, 120, 16);
    GetDlgItem(IDC_COMMENT)->MoveWindow(33, 44, 238, 84);
    m_ok.SubclassDlgItem(IDOK, this);
    m_ok.LoadBitmaps(IDB_CHANGE, IDB_CHANGE_PRESSED, IDB_CHANGE, IDB_CHANGE);
    m_ok.SetToolTipText("OK");
    m_cancel.SubclassDlgItem(IDCANCEL, this);
    m_cancel.LoadBitmaps(IDB_CLOSE, IDB_CLOSE_PRESSED, IDB_CLOSE, IDB_CLOSE);
    m_cancel.SetToolTipText("Cancel");
    // SWP_NOSIZE makes the zero width and height ignored, so the buttons keep their size and only
    // move.
    m_ok.SetWindowPos(nullptr, 20, 144, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 162, 144, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetDlgItemText(IDC_COMMENT, m_comment.c_str());
    return TRUE;
}

BOOL PointCommentDlg::PreTranslateMessage(MSG* msg)
{
    // Enter makes a new line in the comment and never closes the dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd != GetDlgItem(IDC_COMMENT)->m_hWnd)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// The text is fetched while the edit control still exists, because the caller reads m_comment
// after DoModal has destroyed the window. Cancel does not come through here and so leaves
// m_comment at its starting text.
void PointCommentDlg::OnOK()
{
    CString text;
    GetDlgItemText(IDC_COMMENT, text);
    m_comment = static_cast<const char*>(text);
    EndDialog(IDOK);
}
