/*
 * Lays out a viewer image, two text columns, a page text and a graph legend in the printer's
 * device pixels. PrintScale picks a whole enlargement and PrintImageRect turns it into a
 * rectangle, from whose lower edge LayoutPrintPage hangs the text. DrawPrintLegend repeats the
 * same scale and top margin from the graph's size, so both must change together or the legend
 * leaves its graph. Nothing is kept between calls.
 */
#include "PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace {

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

// A 4800 by 6800 page gives 480, or 48 points. CreatePointFont gets no DC here and so converts at
// screen resolution: at 96 pixels per inch that is 64 device pixels.
int FontTenths(int pageWidth, int pageHeight) { return std::min(pageWidth, pageHeight) / 10; }

} // namespace

int PrintScale(int pageWidth, int pageHeight, int imageWidth, int imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return 1;
    // Integer division rounds down. For a 672 by 512 image on a 4800 by 6800 page, 4560 / 672
    // gives 6 and 4760 / 512 gives 9, so the factor is 6.
    const int across = Rounded(pageWidth * 0.95) / imageWidth;
    const int down = Rounded(pageHeight * 0.7) / imageHeight;
    const int scale = std::min(across, down);
    // An image larger than the area gives 0 here and is printed at its own size.
    return scale < 2 ? 1 : scale;
}

CRect PrintImageRect(int pageWidth, int pageHeight, int imageWidth, int imageHeight)
{
    const int scale = PrintScale(pageWidth, pageHeight, imageWidth, imageHeight);
    // The same example gives top 340, left (4800 - 4032) / 2 = 384 and bottom 340 + 3072 = 3412.
    const int top = Rounded(pageHeight * 0.05);
    const int left = (pageWidth - imageWidth * scale) / 2;
    return CRect(left, top, left + imageWidth * scale, top + imageHeight * scale);
}

void LayoutPrintPage(CDC& dc, const CxImage& image, const std::vector<std::string>& left,
                     const std::vector<std::string>& right, const std::string& pageText, const char* faceName)
{
    const int width = dc.GetDeviceCaps(HORZRES);
    const int height = dc.GetDeviceCaps(VERTRES);
    const int imageWidth = static_cast<int>(image.GetWidth());
    const int imageHeight = static_cast<int>(image.GetHeight());
    const CRect place = PrintImageRect(width, height, imageWidth, imageHeight);
    if (image.IsValid())
        image.Draw2(dc.GetSafeHdc(), place.left, place.top, place.Width(), place.Height(), 0, 0, imageWidth,
                    imageHeight);

    CFont font;
    font.CreatePointFont(FontTenths(width, height), faceName ? faceName : "Arial");
    CFont* previous = dc.SelectObject(&font);
    // Both columns start at the image's lower edge, and each text takes one and a half of its
    // heights. An empty text moves down by the height of the last drawn one, so empty texts at the
    // start add nothing.
    const auto lines = [&](const std::vector<std::string>& texts, bool alignRight) {
        int y = place.bottom;
        int lineHeight = 0;
        for (const std::string& text : texts) {
            if (text.empty()) {
                y += lineHeight;
                continue;
            }
            const CSize extent = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size()));
            lineHeight = extent.cy;
            y += lineHeight / 2;
            dc.TextOut(alignRight ? place.right - extent.cx : place.left, y, text.c_str(),
                       static_cast<int>(text.size()));
            y += lineHeight;
        }
    };
    lines(left, false);
    lines(right, true);
    const CSize extent = dc.GetTextExtent(pageText.c_str(), static_cast<int>(pageText.size()));
    dc.TextOut((width - extent.cx) / 2, height - 3 * extent.cy, pageText.c_str(), static_cast<int>(pageText.size()));
    // The font has to leave the DC before its destructor deletes it.
    dc.SelectObject(previous);
}

void DrawPrintLegend(CDC& dc, int graphWidth, int graphHeight, const std::vector<PrintLegendEntry>& entries)
{
    const int width = dc.GetDeviceCaps(HORZRES);
    const int height = dc.GetDeviceCaps(VERTRES);
    const int scale = PrintScale(width, height, graphWidth, graphHeight);
    CFont font;
    font.CreatePointFont(FontTenths(width, height), "Arial");
    CFont* previousFont = dc.SelectObject(&font);
    int y = Rounded(height * 0.05) + Rounded(1.1 * graphHeight * scale);
    const int x0 = (width - graphWidth * scale) / 2 + graphWidth / 8;
    const int textEnd = x0 - graphWidth / 100;
    for (const PrintLegendEntry& entry : entries) {
        const CSize extent = dc.GetTextExtent(entry.text.c_str(), static_cast<int>(entry.text.size()));
        y += extent.cy / 2;
        dc.TextOut(textEnd - extent.cx, y, entry.text.c_str(), static_cast<int>(entry.text.size()));
        // The pen lives for one entry and is deselected before it is destroyed.
        CPen pen(PS_SOLID, 1, entry.color);
        CPen* previousPen = dc.SelectObject(&pen);
        dc.MoveTo(x0, y + extent.cy / 2);
        dc.LineTo(x0 + graphWidth / 10, y + extent.cy / 2);
        dc.SelectObject(previousPen);
        y += extent.cy;
    }
    dc.SelectObject(previousFont);
}

COLORREF PrintLegendColor(int displayColor)
{
    switch (displayColor) {
    case 1: return RGB(0, 0, 255);
    case 2: return RGB(0, 255, 0);
    case 3: return RGB(255, 0, 0);
    default: return RGB(0, 0, 0);
    }
}
