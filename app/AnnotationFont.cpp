/*
 * Holds the current annotation font, colour and size beside their defaults in one shared record
 * reached through State(). InitAnnotationFontFrom fills the defaults and resets the current values
 * to them; setting and loading change only the current values. Loading builds on the default font,
 * so initialisation has to come first.
 */
#include "AnnotationFont.h"

#include "win/Profile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

struct AnnotationFontState {
    LOGFONT font{};
    LOGFONT defaultFont{};
    // Sizes are tenths of a point, so 90 is 9 pt.
    int size = 90;
    int defaultSize = 90;
    COLORREF color = kWhite;
    COLORREF defaultColor = kWhite;
};

AnnotationFontState& State()
{
    static AnnotationFontState state;
    return state;
}

} // namespace

int PointsToPixels(double points, int pixelsPerInch)
{
    return static_cast<int>(std::nearbyint(points * pixelsPerInch / 72.0));
}

void InitAnnotationFontFrom(const LOGFONT& dialogFont, int dpiY)
{
    AnnotationFontState& s = State();
    s.defaultFont = dialogFont;
    s.defaultColor = kWhite;
    // Inverse of the height calculation in LoadAnnotationFontAt: a height of -12 at 96 dpi gives
    // 12 * 720 / 96 = 90. An unknown resolution falls back to 90.
    s.defaultSize = dpiY > 0 ? static_cast<int>(std::lround(std::abs(dialogFont.lfHeight) * 720.0 / dpiY)) : 90;
    ResetAnnotationFont();
}

void ResetAnnotationFont()
{
    AnnotationFontState& s = State();
    s.font = s.defaultFont;
    s.size = s.defaultSize;
    s.color = s.defaultColor;
}

void SetAnnotationFont(const LOGFONT& font, COLORREF color, int size)
{
    AnnotationFontState& s = State();
    s.font = font;
    s.color = color;
    s.size = size;
}

void LoadAnnotationFontAt(const std::string& settingsPath, int dpiY)
{
    char name[256] = {};
    GetPrivateProfileString("FONT", "NAME", "", name, sizeof(name), settingsPath.c_str());
    if (name[0] == '\0')
        return;
    AnnotationFontState& s = State();
    // Starting from the default keeps weight, character set and the other unsaved fields from an
    // earlier SetAnnotationFont out of the loaded font.
    s.font = s.defaultFont;
    std::snprintf(s.font.lfFaceName, sizeof(s.font.lfFaceName), "%s", name);
    s.size = static_cast<int>(GetPrivateProfileInt("FONT", "SIZE", 90, settingsPath.c_str()));
    s.color =
        static_cast<COLORREF>(GetPrivateProfileInt("FONT", "COLOR", static_cast<INT>(kWhite), settingsPath.c_str()));
    // A negative lfHeight asks for character height rather than cell height; size 90 at 96 dpi
    // gives -12.
    s.font.lfHeight = -PointsToPixels(s.size / 10.0, dpiY);
}

void SaveAnnotationFont(const std::string& settingsPath)
{
    const AnnotationFontState& s = State();
    char number[32];
    WritePrivateProfileString("FONT", "NAME", s.font.lfFaceName, settingsPath.c_str());
    std::snprintf(number, sizeof(number), "%d", s.size);
    WritePrivateProfileString("FONT", "SIZE", number, settingsPath.c_str());
    std::snprintf(number, sizeof(number), "%d", static_cast<int>(s.color));
    WritePrivateProfileString("FONT", "COLOR", number, settingsPath.c_str());
}

LOGFONT GetAnnotationFont() { return State().font; }
LOGFONT GetDefaultAnnotationFont() { return State().defaultFont; }
COLORREF GetAnnotationColor() { return State().color; }

COLORREF GetAnnotationColorBGR()
{
    const COLORREF c = State().color;
    // Green stays in the middle byte: 0x0000FF becomes 0xFF0000.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool IsAnnotationColorGrey()
{
    const COLORREF c = State().color;
    return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
}

int GetAnnotationFontSize() { return State().size; }
int GetAnnotationFontHeight() { return std::abs(static_cast<int>(State().font.lfHeight)); }
int GetDefaultAnnotationFontHeight() { return std::abs(static_cast<int>(State().defaultFont.lfHeight)); }

bool IsDefaultAnnotationFont()
{
    // Only size, colour and face name count; a different weight or italic still passes as the
    // default.
    const AnnotationFontState& s = State();
    return s.size == s.defaultSize && s.color == s.defaultColor &&
        std::strcmp(s.font.lfFaceName, s.defaultFont.lfFaceName) == 0;
}
