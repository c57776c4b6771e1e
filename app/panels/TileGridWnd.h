// A static control that previews the order in which a tiled area is captured: the grid of columns x
// rows inside a 4:3 area, each cell numbered in capture order. Its page sets the order and repaints.
#pragma once

#include "ui/Afx.h"

// Order types: 1 rows from the top, each left to right; 2 the same with every second row right to
// left; 3 and 4 as 1 and 2 with rows counted from the bottom.
constexpr int kTileOrderTopRows = 1;
constexpr int kTileOrderTopSerpentine = 2;
constexpr int kTileOrderBottomRows = 3;
constexpr int kTileOrderBottomSerpentine = 4;

// The number (1-based) of the cell in display column `column` and display row `row` (both 0-based
// from the top left); 0 outside the grid or for an unknown order type.
int TileOrderNumber(int orderType, int columns, int rows, int column, int row);
// The preview area inside `client`: the largest centred 4:3 rectangle, narrowed (centred) on the
// axis of the smaller count so that the larger count spans the full side.
CRect TileGridArea(const CRect& client, int columns, int rows);

class TileGridWnd : public CStatic {
public:
    TileGridWnd() = default;
    ~TileGridWnd() override;

    // Takes the order and repaints; counts below 1 are taken as 1.
    void SetOrder(int orderType, int columns, int rows);

    int m_nOrderType = kTileOrderTopRows;
    int m_nColumns = 3;
    int m_nRows = 3;

    // Draws the preview over `client` (what OnPaint does; also used to draw into a memory DC).
    void Draw(CDC& dc, const CRect& client);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
