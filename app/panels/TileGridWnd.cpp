/*
 * Draws a numbered grid that previews a tile capture order. SetOrder stores the order and
 * invalidates the window; the next WM_PAINT reaches Draw through OnPaint, and Draw takes the grid
 * rectangle from TileGridArea and each cell's number from TileOrderNumber. Both helpers depend on
 * their arguments alone, so they can be called without a window.
 */
#include "TileGridWnd.h"

#include <algorithm>
#include <string>

namespace {
constexpr COLORREF kGround = RGB(247, 252, 253);
constexpr COLORREF kCellFill = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
} // namespace

int TileOrderNumber(int orderType, int columns, int rows, int column, int row)
{
    if (columns < 1 || rows < 1 || column < 0 || column >= columns || row < 0 || row >= rows)
        return 0;
    if (orderType < kTileOrderTopRows || orderType > kTileOrderBottomSerpentine)
        return 0;
    const bool fromBottom = orderType == kTileOrderBottomRows || orderType == kTileOrderBottomSerpentine;
    const bool serpentine = orderType == kTileOrderTopSerpentine || orderType == kTileOrderBottomSerpentine;
    // Rank counts rows in capture order, and odd ranks run right to left in the serpentine types.
    // Type 4 on a 3 x 3 grid, column 0, row 1: rank is 3 - 1 - 1 = 1, so within is 2 and the
    // number is 1 * 3 + 2 + 1 = 6.
    const int rank = fromBottom ? rows - 1 - row : row;
    const bool reversed = serpentine && rank % 2 == 1;
    const int within = reversed ? columns - 1 - column : column;
    return rank * columns + within + 1;
}

CRect TileGridArea(const CRect& client, int columns, int rows)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    int width = client.Width();
    int height = client.Height();
    if (width * 3 > height * 4)
        width = height * 4 / 3;
    else
        height = width * 3 / 4;
    // With 2 columns and 3 rows in a 400 x 300 client, the width shrinks to 400 * 2 / 3 = 266 and
    // the height stays 300.
    if (rows > columns)
        width = width * columns / rows;
    else if (columns > rows)
        height = height * rows / columns;
    const int left = client.left + (client.Width() - width) / 2;
    const int top = client.top + (client.Height() - height) / 2;
    return CRect(left, top, left + width, top + height);
}

BEGIN_MESSAGE_MAP(TileGridWnd, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TileGridWnd::~TileGridWnd() = default;

void TileGridWnd::SetOrder(int orderType, int columns, int rows)
{
    m_nOrderType = orderType;
    m_nColumns = std::max(columns, 1);
    m_nRows = std::max(rows, 1);
    if (GetSafeHwnd())
        Invalidate();
}

// Draw fills the whole client itself, so erasing first would only add flicker.
BOOL TileGridWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void TileGridWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Draw(dc, client);
}

void TileGridWnd::Draw(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, kGround);
    const int columns = std::max(m_nColumns, 1);
    const int rows = std::max(m_nRows, 1);
    const CRect area = TileGridArea(client, columns, rows);

    CBrush white;
    white.CreateSolidBrush(kCellFill);
    CBrush* oldBrush = dc.SelectObject(&white);
    CGdiObject* oldPen = dc.SelectStockObject(BLACK_PEN);
    dc.Rectangle(&area);
    for (int c = 1; c < columns; ++c) {
        // Multiplying before dividing spreads the leftover pixels over the columns; the cell
        // rectangles below use the same formula, so the numbers stay centred between the lines.
        const int x = area.left + area.Width() * c / columns;
        dc.MoveTo(x, area.top);
        dc.LineTo(x, area.bottom);
    }
    for (int r = 1; r < rows; ++r) {
        const int y = area.top + area.Height() * r / rows;
        dc.MoveTo(area.left, y);
        dc.LineTo(area.right, y);
    }

    CFont font;
    font.CreatePointFont(80, "Arial", &dc);
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kInk);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            CRect cell(area.left + area.Width() * c / columns, area.top + area.Height() * r / rows,
                       area.left + area.Width() * (c + 1) / columns, area.top + area.Height() * (r + 1) / rows);
            const std::string number = std::to_string(TileOrderNumber(m_nOrderType, columns, rows, c, r));
            dc.DrawText(number.c_str(), static_cast<int>(number.size()), &cell,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    // The brush and the font are locals, so they must leave the DC before their destructors delete
    // them.
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}
