/*
 * Copies the image into a wider 24-bit result, fills the added strip with the background and draws
 * the colour bar at its right, handing the result over only at the end.
 */
#include "ColorBarImage.h"

#include "ColorUtil.h"

#include "ui/CDC.h"

#include <algorithm>
#include <utility>

bool AppendColorBarImage(const CxImage& image, CxImage* out, COLORREF background)
{
    if (!out || !image.IsValid())
        return false;
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    // Whole-number division: a width of 640 gives a gap of 6 and a bar of 64, 710 in all. Below
    // 100 pixels there is no gap, below 10 no bar.
    const long gap = width / 100;
    const long bar = width / 10;
    CxImage result;
    if (!result.Create(static_cast<DWORD>(width + gap + bar), static_cast<DWORD>(height), 24))
        return false;
    const RGBQUAD fill = CxImage::RGBtoRGBQUAD(background);
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x)
            result.SetPixelColor(x, y, image.GetPixelColor(x, y));
        for (long x = width; x < width + gap + bar; ++x)
            result.SetPixelColor(x, y, fill);
    }
    CDC dc;
    CxImage barImage;
    if (dc.CreateCompatibleDC(nullptr))
        CColorUtil().CreateColorBarImage(&dc, &barImage, static_cast<int>(bar), static_cast<int>(height), true);
    // Without a bar image the strip stays plain background and the call still succeeds. The minima
    // keep the copy inside both images if their sizes differ.
    if (barImage.IsValid()) {
        const long barWidth = std::min<long>(bar, static_cast<long>(barImage.GetWidth()));
        const long barHeight = std::min<long>(height, static_cast<long>(barImage.GetHeight()));
        for (long y = 0; y < barHeight; ++y)
            for (long x = 0; x < barWidth; ++x)
                result.SetPixelColor(width + gap + x, y, barImage.GetPixelColor(x, y));
    }
    *out = std::move(result);
    return true;
}
