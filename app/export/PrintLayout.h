// Printed pages of the viewer: where a pane image goes on the page, the page's text lines around
// it, and the legend under the graph page's time-course graph.
#pragma once

#include "imaging/CxImage.h"
#include "ui/Afx.h"

#include <string>
#include <vector>

// Image pages a print holds before its graph page.
constexpr int kPrintImagePages = 4;

// The whole factor a pane image is printed at: the largest that fits 95 % of the page's width and
// 70 % of its height, 1 when that is below 2 (or the image is empty).
int PrintScale(int pageWidth, int pageHeight, int imageWidth, int imageHeight);
// The image's rectangle on the page at PrintScale: centred across, 5 % of the page height from the top.
CRect PrintImageRect(int pageWidth, int pageHeight, int imageWidth, int imageHeight);

// One page on the printer: the image stretched into its rectangle, the left lines under it from its
// left edge, the right lines under it right-aligned to its right edge, the page text centred near
// the bottom; text in `faceName` at a tenth of the page's smaller side, in tenths of a point at the
// screen's resolution. An empty line only moves down.
void LayoutPrintPage(CDC& dc, const CxImage& image, const std::vector<std::string>& left,
                     const std::vector<std::string>& right, const std::string& pageText, const char* faceName);

struct PrintLegendEntry {
    std::string text;
    COLORREF color;
};
// Under the graph of that size as LayoutPrintPage placed it: each text right-aligned before a short
// line in its colour.
void DrawPrintLegend(CDC& dc, int graphWidth, int graphHeight, const std::vector<PrintLegendEntry>& entries);
// The pen colour of a display colour index: 1 blue, 2 green, 3 red, any other black.
COLORREF PrintLegendColor(int displayColor);
