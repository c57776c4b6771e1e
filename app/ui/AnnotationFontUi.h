// The annotation font's window-dependent entries: the default from the main window's dialog font,
// the file's size converted at that window's screen resolution, and overlay text drawn into images.
#pragma once

#include "AnnotationFont.h"
#include "ui/Afx.h"

class CxImage;

#include <string>

void InitAnnotationFont(CWnd& mainWindow);
void LoadAnnotationFont(const std::string& settingsPath, CWnd& window);

// Draws one overlay line into the image, standing on row y (counted from the top): alignment 1
// centres it on x, 2 ends it at x, anything else starts it at x.
void DrawAnnotationText(CxImage& image, int alignment, HDC dc, long x, long y, const char* text, RGBQUAD color,
                        const LOGFONT& font);
