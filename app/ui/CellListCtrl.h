// The report-style list of the point, time, channel and export tables. It stores no data: for every
// cell it asks its parent (WM_TEVOK_LIST_CELL) for a CListCellInfo and draws the cell from it;
// clicks on cells and right clicks in the header are reported to the parent.
#pragma once

#include "ui/Afx.h"

#include <cstdint>
#include <memory>
#include <string>

// 0xFF000000 in a colour field: the system colour the drawing rules name.
constexpr COLORREF kCellDefaultColor = 0xFF000000;

// One record per control, reset before each request; the parent fills the fields it wants.
class CListCellInfo {
public:
    void Reset();
    int GetItem() const { return item; }
    int GetSubItem() const { return subItem; }
    bool IsSelected() const { return selected; }

    std::string text;
    std::string tooltipText;
    bool plain = true;
    int imageIndex = -1;
    CImageList* imageList = nullptr;
    bool imagePlain = true;
    bool centreImage = true;
    int imageBlendStyle = static_cast<int>(ILD_BLEND50);
    bool imageFrame = false;
    bool imageOverlay = false;
    int overlayCorner = 3; // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, 4 centre
    int checkState = 0; // frame-control state; DFCS_CHECKED ticks the box
    bool hasCheckBox = false;
    bool centreCheckBox = false;
    bool checkPlain = true;
    COLORREF textColor = kCellDefaultColor;
    COLORREF backColor = kCellDefaultColor;
    COLORREF hotTextColor = kCellDefaultColor;
    COLORREF selectedTextColor = kCellDefaultColor;
    COLORREF selectedBackColorFocus = kCellDefaultColor;
    COLORREF selectedBackColorNoFocus = kCellDefaultColor;

    // Filled by the control.
    int item = 0;
    int subItem = 0;
    bool selected = false;
    bool hot = false;
};

// lParam of WM_TEVOK_LIST_OPEN_ITEM.
struct CellHit {
    std::int32_t item;
    std::int32_t subItem;
    std::uint8_t onImage;
    std::uint8_t onCheckBox;
    std::int32_t x; // offset of the click inside the image
    std::int32_t y;
};

// lParam of WM_TEVOK_LIST_HEADER_RCLICK.
struct HeaderClick {
    std::int32_t column; // -1 when the click was on no column
    std::int32_t x; // screen coordinates
    std::int32_t y;
};

// Where the parts of a cell go.
struct CellLayout {
    CRect checkBox; // the square
    CRect checkArea; // from the cell's left to the square's right
    CRect image;
    CRect imageArea;
    CRect text;
};
CellLayout LayoutCell(const CRect& cell, bool hasCheckBox, bool centreCheckBox, bool hasImage, CSize imageSize,
                      bool centreImage);

// A text as DrawText shows it literally: every "&" doubled.
std::string EscapeAmpersands(const std::string& text);

// The colours of a cell by the record's state; `focused`: the list has the keyboard focus.
COLORREF CellTextColor(const CListCellInfo& info, bool focused);
COLORREF CellBackColor(const CListCellInfo& info, bool focused, bool unselected);

class CCellListCtrl : public CListCtrl {
public:
    CCellListCtrl();
    ~CCellListCtrl() override;

    // Resets the record, fills item, subitem, selected, hot and image list, and asks the parent.
    virtual CListCellInfo& GetCellInfo(int item, int subItem);
    // False when no item is at the client point.
    bool HitTestCell(CPoint point, CellHit& hit);
    void RedrawCellImages(int first, int last, int subItem, BOOL erase);
    void RedrawCellChecks(int first, int last, int subItem, BOOL erase);
    // The overlay drawn over images whose record asks for it.
    BOOL LoadBitmap(UINT id);

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);
    afx_msg void OnGetDispInfo(NMHDR* nm, LRESULT* result);
    afx_msg BOOL OnClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnHotTrack(NMHDR* nm, LRESULT* result);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    enum class Part { Cell, Image, Check, Text };
    bool CellRect(int item, int subItem, CRect& rect) const;
    bool Focused() const;
    bool FullRowSelect() const;
    CSize ImageSize(const CListCellInfo& info) const;
    CellLayout Layout(const CListCellInfo& info, const CRect& cell) const;
    void RedrawCells(int first, int last, int subItem, BOOL erase, Part part);
    void DrawCell(CDC& dc, int item, int subItem);
    void DrawOverlay(CDC& dc, const CRect& image, int corner);

    std::unique_ptr<CListCellInfo> m_cell;
    std::string m_tipText; // the text of the last tooltip request, which the request points at
    CBitmap m_overlay;
    int m_overlayWidth = 0;
    int m_overlayHeight = 0;
};
