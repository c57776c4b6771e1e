// What the point and schedule panes of the setting panel share: the list with its delete pictures,
// the Clear button under it, and the keys and clicks the pane keeps from the dialog.
#pragma once

#include "BitmapButtons.h"
#include "CellListCtrl.h"

// Gives the list its two delete pictures (deletable, locked), full-row selection and its place.
void SetUpListPaneList(CCellListCtrl& list, CImageList& images);
// Places the Clear button at the lower right of the pane.
void SetUpListPaneClear(CHoverButton& clear);
// True when the pane swallows the message (Enter and Escape); a click on the list gives it the focus.
bool ListPaneKeepsMessage(CWnd& pane, CCellListCtrl& list, const MSG* msg);

// The owner-data refresh of a pane's list: sets the item count with the rows at the top of the view
// kept in place, and draws the visible rows again.
void RefreshOwnerDataList(CCellListCtrl& list, int count);
// Selects and focuses row `index` and makes it the pane's selection mark; an index outside the list
// instead clears the selected and focused state of the marked row and sets the mark to -1. Never
// scrolls.
void SelectListRow(CCellListCtrl& list, int& selectionMark, int index);
