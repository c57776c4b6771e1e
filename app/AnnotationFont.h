// The process-wide font and colour of the text overlays on exported and printed images, with its
// default taken from the main window's dialog font, kept in section FONT of the settings file.
// Used on the interface thread only.
#pragma once

#include "ui/WinGdi.h"

#include <string>

// A point size in pixels at `pixelsPerInch`, rounded to the nearest with ties to even; the font
// choosers and the annotation font size their fonts alike through it.
int PointsToPixels(double points, int pixelsPerInch);

// Default font = `dialogFont`; default size = its point size at `dpiY` x 10; default colour white;
// then the current values become the defaults.
void InitAnnotationFontFrom(const LOGFONT& dialogFont, int dpiY);
void ResetAnnotationFont();
// The font record, colour and size (tenths of a point) the overlays use from now on.
void SetAnnotationFont(const LOGFONT& font, COLORREF color, int size);
// Reads FONT: only a non-empty NAME changes anything (face, SIZE, COLOR and the height at `dpiY`).
void LoadAnnotationFontAt(const std::string& settingsPath, int dpiY);
void SaveAnnotationFont(const std::string& settingsPath);

LOGFONT GetAnnotationFont();
LOGFONT GetDefaultAnnotationFont();
COLORREF GetAnnotationColor();
// The colour with red and blue exchanged (0x00RRGGBB).
COLORREF GetAnnotationColorBGR();
bool IsAnnotationColorGrey();
int GetAnnotationFontSize();
int GetAnnotationFontHeight();
int GetDefaultAnnotationFontHeight();
bool IsDefaultAnnotationFont();
