// The histogram plot shared by the tone-curve editor and the screening graph: a 256-level plot in a
// fixed frame, level L at x = 26 + L, bars up from y = 278.
#pragma once

#include "ui/Afx.h"

class CxImage;
class TransformParam;

namespace histgraph {

constexpr COLORREF kBackground = 0xFDFCF7;
constexpr COLORREF kGridColour = 0xE6E6E6;
constexpr COLORREF kCurveColour = 0x7996F6;
constexpr COLORREF kBandColour = 0xDFFFDC;
constexpr RECT kFrame{25, 21, 283, 279};
constexpr int kPlotLeft = 26;
constexpr int kPlotTop = 22;
constexpr int kPlotRight = 282;
constexpr int kPlotBottom = 278;

// Height of one level's bar, 0..254. On the log scale a largest count of 1 gives full bars
// (ln 1 / ln 1 is undefined; every present level is as frequent as the most frequent).
int BarHeight(DWORD count, DWORD maximum, bool logarithmic);

// The pens, brush and font of one graph window.
struct Tools {
    Tools();
    CPen black;
    CPen grid;
    CPen curve;
    CPen curveDisabled;
    CBrush curveBrush;
    CFont font;
};

// Frame, then an optional pale band over levels bandLow..bandHigh, grid, bars. The log scale is
// the settings' USE_LOG_HISTOGRAM.
void Draw(CDC& dc, Tools& tools, const DWORD bins[256], DWORD maximum, const int* bandLow = nullptr,
          const int* bandHigh = nullptr);

// Double-buffered paint of a graph window: background, `paint` into a memory context, one copy.
template <class PaintFn> void PaintBuffered(CWnd& wnd, PaintFn&& paint)
{
    CPaintDC screen(&wnd);
    CRect client;
    wnd.GetClientRect(client);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(client, kBackground);
    memory.SetBkMode(TRANSPARENT);
    paint(memory, client);
    screen.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

} // namespace histgraph

// Counts of the palette indices of an 8-bit image over `roi` (frame pixels from the top-left
// corner; null for the whole image), the rectangle first clamped to the image; returns the largest
// count. Bins are cleared; nothing is counted without a valid 8-bit image.
DWORD CountLevels(const CxImage* image, const CRect* roi, DWORD bins[256]);

// The palette the editors' previews show: the pseudo-colour tint over the tone-mapped level when the
// pseudo colour is on, else the record's full display palette. Written into the record.
const RGBQUAD* EditorPalette(TransformParam& param);
