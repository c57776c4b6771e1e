// The panels' dialogs as the image viewer runs them; the main window hands one to the viewer.
#pragma once

#include "ViewerDialogs.h"

class CMainWindowServices;

class ViewerDialogRunner : public ViewerDialogs {
public:
    // `main`: the main window whose filter-block list the filter settings offer.
    explicit ViewerDialogRunner(CMainWindowServices* main = nullptr) : m_pMainDlg(main) { }

    bool RunRatioSetting(CWnd* parent, RatioSettingViewer& viewer, int& direction) override;
    bool RunFilterSettings(CWnd* parent, FilterDialogFields& fields) override;
    bool RunAssignmentColor(CWnd* parent, int& colorCode) override;
    bool RunMarkComment(CWnd* owner, MarkCommentTarget& target) override;

private:
    CMainWindowServices* m_pMainDlg;
};
