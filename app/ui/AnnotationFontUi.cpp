#include "AnnotationFontUi.h"

namespace {

int VerticalResolution(CWnd& window)
{
    CClientDC dc(&window);
    return dc.GetDeviceCaps(LOGPIXELSY);
}

} // namespace

void InitAnnotationFont(CWnd& mainWindow)
{
    LOGFONT font{};
    if (CFont* dialogFont = mainWindow.GetFont())
        dialogFont->GetLogFont(&font);
    InitAnnotationFontFrom(font, VerticalResolution(mainWindow));
}

void LoadAnnotationFont(const std::string& settingsPath, CWnd& window)
{
    LoadAnnotationFontAt(settingsPath, VerticalResolution(window));
}
