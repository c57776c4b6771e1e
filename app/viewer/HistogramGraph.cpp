/*
 * Counts the grey levels of an 8-bit image and draws them as a histogram. CountLevels fills the
 * 256 bins and returns the largest count, which Draw needs as `maximum` to scale the bars through
 * BarHeight. Both must come from the same count, or bars are cut at the full height. Draw selects
 * from a Tools object that outlives the call, so one set serves repeated paints.
 */
#include "HistogramGraph.h"

#include "Settings.h"

#include "imaging/CxImage.h"
#include "model/TransformParam.h"

#include <algorithm>
#include <cmath>

namespace histgraph {

int BarHeight(DWORD count, DWORD maximum, bool logarithmic)
{
    if (count == 0 || maximum == 0)
        return 0;
    double f = static_cast<double>(count) / maximum;
    // With a maximum of 100, a count of 10 gives ln 10 / ln 100 = 0.5 and a bar of 127; a count of
    // 1 gives height 0.
    if (logarithmic)
        f = maximum == 1 ? 1.0 : std::log(static_cast<double>(count)) / std::log(static_cast<double>(maximum));
    return std::clamp(static_cast<int>(std::lround(f * 254)), 0, 254);
}

Tools::Tools()
{
    black.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    grid.CreatePen(PS_DOT, 1, kGridColour);
    curve.CreatePen(PS_SOLID, 1, kCurveColour);
    curveDisabled.CreatePen(PS_SOLID, 1, kGridColour);
    curveBrush.CreateSolidBrush(kCurveColour);
    font.CreatePointFont(80, "Arial");
}

void Draw(CDC& dc, Tools& tools, const DWORD bins[256], DWORD maximum, const int* bandLow, const int* bandHigh)
{
    CPen* oldPen = dc.SelectObject(&tools.black);
    CGdiObject* oldBrush = dc.SelectStockObject(WHITE_BRUSH);
    dc.Rectangle(&kFrame);
    dc.SelectObject(oldBrush);

    if (bandLow && bandHigh && *bandHigh > *bandLow)
        dc.FillSolidRect(kPlotLeft + *bandLow, kPlotTop, *bandHigh - *bandLow, kPlotBottom - kPlotTop + 1, kBandColour);

    dc.SelectObject(&tools.grid);
    for (int k = 1; k < 4; ++k) {
        // The lines stand at levels 64, 128 and 192, so the first is at x = 26 + 64 = 90.
        const int x = kPlotLeft + k * 256 / 4;
        dc.MoveTo(x, kPlotTop);
        dc.LineTo(x, kPlotBottom + 1);
        const int y = kPlotTop + k * 256 / 4;
        dc.MoveTo(kPlotLeft, y);
        dc.LineTo(kPlotRight + 1, y);
    }

    dc.SelectObject(&tools.black);
    const bool logarithmic = g_settings->USE_LOG_HISTOGRAM != 0;
    for (int i = 0; i < 256; ++i) {
        if (!bins[i])
            continue;
        const int h = BarHeight(bins[i], maximum, logarithmic);
        dc.MoveTo(kPlotLeft + i, kPlotBottom - h);
        dc.LineTo(kPlotLeft + i, kPlotBottom);
    }
    dc.SelectObject(oldPen);
}

} // namespace histgraph

DWORD CountLevels(const CxImage* image, const CRect* roi, DWORD bins[256])
{
    std::fill(bins, bins + 256, DWORD{0});
    if (!image || !image->IsValid() || image->GetBpp() != 8)
        return 0;
    const long w = static_cast<long>(image->GetWidth());
    const long h = static_cast<long>(image->GetHeight());
    long left = 0, top = 0, right = w, bottom = h;
    if (roi) {
        // A rounded or remembered rectangle may reach past the image.
        left = std::clamp<long>(roi->left, 0, w);
        // A rectangle wholly outside the image, or one with its sides swapped, leaves no pixels to
        // visit and the result is 0.
        right = std::clamp<long>(roi->right, 0, w);
        top = std::clamp<long>(roi->top, 0, h);
        bottom = std::clamp<long>(roi->bottom, 0, h);
    }
    DWORD maximum = 0;
    for (long y = top; y < bottom; ++y) {
        // Row 0 of the image is its bottom row, so the row counted from the top has to be
        // mirrored.
        const BYTE* row = image->GetBits(static_cast<DWORD>(h - 1 - y));
        for (long x = left; x < right; ++x)
            maximum = std::max(maximum, ++bins[row[x]]);
    }
    return maximum;
}

const RGBQUAD* EditorPalette(TransformParam& param) { return param.BuildTintPalette(true); }
