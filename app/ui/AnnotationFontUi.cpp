/*
 * Ties the annotation font to a window: the entries pass its dialog font and the vertical dots per
 * inch of its device context to window-free functions, and drawing picks a CxImage call by
 * alignment.
 */
#include "AnnotationFontUi.h"

#include "imaging/CxImage.h"

namespace {

int VerticalResolution(CWnd& window)
{
    CClientDC dc(&window);
    return dc.GetDeviceCaps(LOGPIXELSY);
}

} // namespace

void InitAnnotationFont(CWnd& mainWindow)
{
    // Stays all zero when the window has no font set.
    LOGFONT font{};
    if (CFont* dialogFont = mainWindow.GetFont())
        dialogFont->GetLogFont(&font);
    InitAnnotationFontFrom(font, VerticalResolution(mainWindow));
}

void LoadAnnotationFont(const std::string& settingsPath, CWnd& window)
{
    LoadAnnotationFontAt(settingsPath, VerticalResolution(window));
}

void DrawAnnotationText(CxImage& image, int alignment, HDC dc, long x, long y, const char* text, RGBQUAD color,
                        const LOGFONT& font)
{
    switch (alignment) {
    case 1: image.DrawStringF3(dc, x, y, text, color, &font); break;
    case 2: image.DrawStringF2(dc, x, y, text, color, &font); break;
    default: image.DrawStringF(dc, x, y, text, color, &font); break;
    }
}
