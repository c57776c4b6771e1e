/*
 * Free functions that set up and drive a list control for a pane: two set-up calls load pictures
 * and fix positions, one filters messages, and two keep rows and selection in step with the
 * caller's data. No state is held here; the list, the image list and the mark are passed in.
 */
#include "ListPane.h"

#include "res/ListResourceIds.h"

#include <algorithm>

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
}

void SetUpListPaneList(CCellListCtrl& list, CImageList& images)
{
    // Pictures are 54 by 18 pixels, with white as the transparent colour. The order of adding
    // fixes the indexes: 0 deletable, 1 locked.
    images.Create(54, 18, ILC_COLOR24 | ILC_MASK, 2, 0);
    CBitmap deletable;
    deletable.LoadBitmap(IDB_LIST_DELETE);
    images.Add(&deletable, kWhite);
    CBitmap locked;
    locked.LoadBitmap(IDB_LIST_DELETE_LOCKED);
    images.Add(&locked, kWhite);
    list.SetImageList(&images, LVSIL_SMALL);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.MoveWindow(0, 0, 366, 141);
}

void SetUpListPaneClear(CHoverButton& clear)
{
    clear.LoadBitmaps(IDB_CLEAR, IDB_CLEAR_PRESSED, IDB_CLEAR, IDB_CLEAR);
    clear.SetToolTipText("Clear");
    clear.SetWindowPos(nullptr, 298, 143, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool ListPaneKeepsMessage(CWnd& pane, CCellListCtrl& list, const MSG* msg)
{
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return true;
    if (msg->message == WM_LBUTTONDOWN && msg->hwnd == list.m_hWnd) {
        list.SetFocus();
        pane.Invalidate();
    }
    return false;
}

void RefreshOwnerDataList(CCellListCtrl& list, int count)
{
    if (!list.m_hWnd)
        return;
    list.SetRedraw(FALSE);
    const int top = list.GetItemCount() > 0 ? list.GetTopIndex() : 0;
    list.SetItemCountEx(count);
    // A shorter list may have scrolled; bring the remembered top row back to the top.
    if (top > 0 && top < count && list.GetTopIndex() != top) {
        // Going to the last row first makes the second call scroll upwards, which leaves the row
        // at the top edge. With top 20 and count 100, row 99 shows first, then row 20 becomes the
        // top.
        list.EnsureVisible(count - 1, FALSE);
        list.EnsureVisible(top, FALSE);
    }
    const int first = list.GetTopIndex();
    // The extra row covers one cut off at the bottom edge. A count of 0 gives last = -1, so
    // nothing is redrawn.
    const int last = std::min(count - 1, first + list.GetCountPerPage());
    if (last >= first)
        list.RedrawItems(first, last);
    list.SetRedraw(TRUE);
    list.Invalidate();
}

void SelectListRow(CCellListCtrl& list, int& selectionMark, int index)
{
    if (!list.m_hWnd)
        return;
    if (index >= 0 && index < list.GetItemCount()) {
        selectionMark = index;
        list.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return;
    }
    if (selectionMark >= 0 && selectionMark < list.GetItemCount())
        list.SetItemState(selectionMark, 0, LVIS_SELECTED | LVIS_FOCUSED);
    selectionMark = -1;
}
