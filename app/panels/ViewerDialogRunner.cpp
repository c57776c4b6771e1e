/*
 * Each method builds its dialog on the stack, runs it with DoModal and reports whether it ended
 * with IDOK. Values go in through the dialog's members and are copied back only after IDOK, so a
 * cancelled dialog leaves the caller's variables untouched.
 */
#include "ViewerDialogRunner.h"

#include "AssignmentColorDlg.h"
#include "FilterSettingsDlg.h"
#include "MarkCommentDlg.h"
#include "RatioSettingDlg.h"

bool ViewerDialogRunner::RunRatioSetting(CWnd* parent, RatioSettingViewer& viewer, int& direction)
{
    RatioSettingDlg dlg(parent, &viewer);
    // The starting direction comes from the viewer; the `direction` argument is output only and
    // its old value is not read.
    dlg.m_nRatioDirection = viewer.GetRatioDirection();
    if (dlg.DoModal() != IDOK)
        return false;
    direction = dlg.m_nRatioDirection;
    return true;
}

bool ViewerDialogRunner::RunFilterSettings(CWnd* parent, FilterDialogFields& fields)
{
    ViewerFilterSettingsDlg dlg(parent);
    dlg.m_pMainDlg = m_pMainDlg;
    // The channel only goes in: unlike the other fields it is not copied back after IDOK.
    dlg.m_nChannel = fields.channel;
    dlg.m_strName = fields.name;
    dlg.m_strExcitation = fields.excitation;
    dlg.m_strDichroic = fields.dichroic;
    dlg.m_strBarrier = fields.barrier;
    dlg.m_nColorIndex = fields.colorCode;
    dlg.m_bCustom = fields.custom;
    dlg.m_customColor = fields.customColor;
    if (dlg.DoModal() != IDOK)
        return false;
    fields.name = dlg.m_strName;
    fields.excitation = dlg.m_strExcitation;
    fields.dichroic = dlg.m_strDichroic;
    fields.barrier = dlg.m_strBarrier;
    fields.colorCode = dlg.m_nColorIndex;
    fields.custom = dlg.m_bCustom;
    fields.customColor = dlg.m_customColor;
    return true;
}

bool ViewerDialogRunner::RunAssignmentColor(CWnd* parent, int& colorCode)
{
    AssignmentColorDlg dlg(parent);
    dlg.m_nChoice = colorCode;
    // Both members start equal, so the dialog can tell a changed choice from the initial one.
    dlg.m_nInitialChoice = colorCode;
    if (dlg.DoModal() != IDOK)
        return false;
    colorCode = dlg.m_nChoice;
    return true;
}

bool ViewerDialogRunner::RunMarkComment(CWnd* owner, MarkCommentTarget& target)
{
    MarkCommentDlg dlg(owner, &target);
    return dlg.DoModal() == IDOK;
}
