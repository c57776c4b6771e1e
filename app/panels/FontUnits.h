// What the font choosers share: the record their enumeration fills (faces, sizes, scripts), the
// enumeration callbacks that keep its rules, and the conversions between points, tenths of a point,
// pixels and text, so that every chooser shows the same texts and sizes.
#pragma once

#include "ui/Afx.h"

#include <string>
#include <vector>

struct FontScript {
    std::string name;
    BYTE charSet = 0;
};

struct FontEnumInfo {
    std::vector<std::string> faceNames;
    // Tenths of a point, each value once.
    std::vector<int> pointSizes;
    // LOGPIXELSY of the device the sizes are computed for; set before the size enumeration.
    int pixelsPerInch = 96;
    // 1 when the last face the size enumeration reported is a TrueType font.
    BYTE trueType = 0;
    // Each (name, character set) pair once.
    std::vector<FontScript> scripts;
};

// Destroys one string element of a list that shrinks (its storage goes with it).
void DestroyStringElement(std::string& element);

// Enumeration callbacks; lParam is the FontEnumInfo. All let the enumeration go on.
int EnumFontFaceProc(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX* metric, DWORD fontType, LPARAM lParam);
int EnumFontSizeProc(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX* metric, DWORD fontType, LPARAM lParam);
int EnumFontScriptProc(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX* metric, DWORD fontType, LPARAM lParam);

// The unit conversions; an object holds nothing, callers may make one around a conversion.
class FontUnits {
public:
    FontUnits() = default;
    virtual ~FontUnits() = default;

    static int GetLogPixelsY(HDC dc);
    // Rounded to the nearest pixel, ties to even.
    static int PointsToPixels(double points, int pixelsPerInch);
    // "10.5" for 105, "10" for 100.
    static std::string FormatTenths(int tenths);
    // The tenths rounded to the nearest, ties to even: 10.25 gives "10.2".
    static std::string FormatPointSize(double points);
};
