// The small drawing of a divided dish on the names pane: a circle, a cross and the four quadrant
// names (Roman numerals for unnamed quadrants).
#pragma once

#include "ui/Afx.h"

#include <array>

class CellNamePaneDlg;

// Where the drawing's parts go in a client rectangle.
struct DimensionGeometry {
    CPoint centre;
    CRect circle;
    CPoint crossFrom[2];
    CPoint crossTo[2];
    // First (upper right), second (upper left), third (lower left), fourth (lower right).
    std::array<CRect, 4> names;
};
DimensionGeometry ComputeDimensionGeometry(const CRect& client);

class DimensionWnd : public CWnd {
public:
    explicit DimensionWnd(CellNamePaneDlg* owner);
    ~DimensionWnd() override;

    // Inside `frame`, over its whole client area, with the frame's id.
    BOOL Create(CWnd* frame, UINT id);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CellNamePaneDlg* m_owner;
    CPen m_circlePen;
    CPen m_crossPen;
};
