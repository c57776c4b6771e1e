// Waits that keep the interface thread dispatching messages while workers run, queue utilities,
// and the window and bitmap helpers the dialogs and owner-drawn controls share.
#pragma once

#include "ui/Afx.h"

#include <memory>

// TRUE when the handle was signalled, FALSE when the wait failed. Wakes for paint messages only;
// other queued messages are dispatched at those wakes.
BOOL WaitWithMessageLoop(HANDLE handle);
// TRUE once every handle has been signalled (at most 64), FALSE when a wait failed.
BOOL TevokWaitWithMessageLoop(int count, const HANDLE* handles);

void DiscardMouseMessages(HWND hwnd);
void DiscardPaintMessages(HWND hwnd);
int PumpPaintMessages();

// Resizes the window so that its client area is width x height, keeping position and Z order.
void SetClientSize(CWnd& wnd, int width, int height, UINT extraFlags = 0);
void GrowWindow(CWnd& wnd, int dx, int dy, UINT extraFlags = 0);
// Moves a child down by dy in its parent's client coordinates.
void OffsetWindowTop(CWnd& child, int dy);

bool IsEditControl(HWND hwnd);
bool IsEditControl(const CWnd* wnd);
bool IsListViewControl(HWND hwnd);
bool IsListViewControl(const CWnd* wnd);
bool IsComboBoxControl(HWND hwnd);
bool IsComboBoxControl(const CWnd* wnd);

// Copies the source rectangle, leaving target pixels unchanged where the source has the key colour.
void DrawTransparentBitmap(CDC& target, int x, int y, int width, int height, CDC& source, int xSrc, int ySrc,
                           COLORREF key);
// A region of the bitmap's pixels that are not the key colour; null when the bitmap cannot be read.
std::unique_ptr<CRgn> CreateRegionFromBitmap(CBitmap& bitmap, COLORREF key);
// Writes the version line onto a splash or About bitmap.
void DrawVersionText(CBitmap& bitmap);
