// The panels' dialogs as the image viewer runs them; the main window hands one to the viewer.
#pragma once

#include "ViewerDialogs.h"

class ViewerDialogRunner : public ViewerDialogs {
public:
    bool RunRatioSetting(CWnd* parent, RatioSettingViewer& viewer, int& direction) override;
    bool RunFilterSettings(CWnd* parent, FilterDialogFields& fields) override;
    bool RunAssignmentColor(CWnd* parent, int& colorCode) override;
    bool RunMarkComment(CWnd* owner, MarkCommentTarget& target) override;
};
