/*
 * Gathers what GDI font enumeration reports into the FontEnumInfo behind lParam, and converts
 * between points, tenths of a point, pixels and text. Each callback searches its list before
 * adding, so entries keep the order of enumeration and one record can serve several enumeration
 * runs. The conversions keep no state and can be called in any order.
 */
#include "FontUnits.h"

#include "AnnotationFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Swapping with an empty temporary frees the buffer at once, where clear() may keep the capacity.
void DestroyStringElement(std::string& element) { std::string().swap(element); }

int EnumFontFaceProc(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX*, DWORD, LPARAM lParam)
{
    auto* info = reinterpret_cast<FontEnumInfo*>(lParam);
    // A face comes once per script it covers; the list names it once.
    const std::string face = font->elfLogFont.lfFaceName;
    if (std::find(info->faceNames.begin(), info->faceNames.end(), face) == info->faceNames.end())
        info->faceNames.push_back(face);
    return 1;
}

int EnumFontSizeProc(const ENUMLOGFONTEX*, const NEWTEXTMETRICEX* metric, DWORD fontType, LPARAM lParam)
{
    auto* info = reinterpret_cast<FontEnumInfo*>(lParam);
    info->trueType = (fontType & TRUETYPE_FONTTYPE) ? 1 : 0;
    // Without a resolution there is nothing to divide by, so the size is left out; the TrueType
    // flag is already recorded by then.
    if (info->pixelsPerInch <= 0)
        return 1;
    // Height without internal leading is the character height; 720 is 72 points per inch times
    // ten. At 96 pixels per inch, height 16 and leading 3 give 13 * 720 / 96 = 97, the fraction
    // dropped.
    const int tenths =
        static_cast<int>((metric->ntmTm.tmHeight - metric->ntmTm.tmInternalLeading) * 720 / info->pixelsPerInch);
    if (std::find(info->pointSizes.begin(), info->pointSizes.end(), tenths) == info->pointSizes.end())
        info->pointSizes.push_back(tenths);
    return 1;
}

int EnumFontScriptProc(const ENUMLOGFONTEX* font, const NEWTEXTMETRICEX*, DWORD, LPARAM lParam)
{
    auto* info = reinterpret_cast<FontEnumInfo*>(lParam);
    const std::string name = font->elfScript;
    const BYTE charSet = font->elfLogFont.lfCharSet;
    const bool known = std::any_of(info->scripts.begin(), info->scripts.end(),
                                   [&](const FontScript& s) { return s.name == name && s.charSet == charSet; });
    if (!known)
        info->scripts.push_back({name, charSet});
    return 1;
}

int FontUnits::GetLogPixelsY(HDC dc)
{
    CDC* cdc = CDC::FromHandle(dc);
    return cdc ? cdc->GetDeviceCaps(LOGPIXELSY) : 0;
}

int FontUnits::PointsToPixels(double points, int pixelsPerInch) { return ::PointsToPixels(points, pixelsPerInch); }

std::string FontUnits::FormatTenths(int tenths)
{
    char text[32];
    if (tenths % 10 != 0)
        std::snprintf(text, sizeof(text), "%d.%d", tenths / 10, tenths % 10);
    else
        std::snprintf(text, sizeof(text), "%d", tenths / 10);
    return text;
}

std::string FontUnits::FormatPointSize(double points)
{
    return FormatTenths(static_cast<int>(std::nearbyint(points * 10.0)));
}
