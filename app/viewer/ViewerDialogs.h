// The modal dialogs the viewer runs belong to the panels, which link the viewer. The viewer reaches
// them through ViewerDialogs, which the main window fills with the panels' runner; the dialogs read
// the viewer back through the two small interfaces below.
#pragma once

#include "ui/Afx.h"

#include <cstdint>
#include <string>

class CExperimentDoc;

// What the ratio setting dialog reads of the viewer that opens it.
class RatioSettingViewer {
public:
    virtual ~RatioSettingViewer() = default;
    // The document whose filter settings name the channels.
    virtual const CExperimentDoc* GetRatioDocument() = 0;
    // 0 FL1/FL2, 1 FL2/FL1, for the viewer's current view.
    virtual int GetRatioDirection() = 0;
    // The frame size, image size and 16-bit frames of the point shown; FALSE when none is shown.
    virtual BOOL GetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& fl1,
                                  const std::uint16_t*& fl2) = 0;
};

// The comment the viewer is editing: its selected mark's when it edits a mark, else its selected
// stimulation's. The viewer implements it and stores the comment after it was set.
class MarkCommentTarget {
public:
    virtual ~MarkCommentTarget() = default;
    virtual std::string GetSelectedComment() = 0;
    virtual void SetSelectedComment(const std::string& comment) = 0;
};

// One fluorescence channel's filter description as the filter dialog edits it.
struct FilterDialogFields {
    int channel = 0; // 2 FL1, 3 FL2
    std::string name;
    std::string excitation;
    std::string dichroic;
    std::string barrier;
    int colorCode = 0;
    int custom = 0;
    COLORREF customColor = 0xFFFFFF;
};

// Each run is modal; true on OK, with the results written back.
class ViewerDialogs {
public:
    virtual ~ViewerDialogs() = default;
    virtual bool RunRatioSetting(CWnd* parent, RatioSettingViewer& viewer, int& direction) = 0;
    virtual bool RunFilterSettings(CWnd* parent, FilterDialogFields& fields) = 0;
    virtual bool RunAssignmentColor(CWnd* parent, int& colorCode) = 0;
    virtual bool RunMarkComment(CWnd* owner, MarkCommentTarget& target) = 0;
};
