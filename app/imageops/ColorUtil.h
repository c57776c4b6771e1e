// Colour routines of the ratio display and the exports: the ratio palette, hue-saturation-value on a
// 0..240 scale, and the XYZ-to-RGB conversions of a colour system.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>

class CDC;
class CxImage;

class CColorUtil {
public:
    virtual ~CColorUtil() = default;

    // The vertical ratio colour bar, white (highest ratio) on top and black at the bottom, optionally
    // with the ratio scale of RATIO_MAX and RATIO_MIN drawn over it, stored in `image` as width x height.
    // Nothing happens for a null context, handle or image. Defined in tevok_foundation_ui, since it
    // paints through the user-interface layer; this library stays free of it.
    void CreateColorBarImage(CDC* dc, CxImage* image, int width, int height, bool withScale);
};

// Entry `index` (0 lowest ratio .. 255 highest) of the ratio palette; COLORREF, red in the low byte.
COLORREF GetRatioPaletteEntry(int index);
// Palette colour of `value` on the scale minimum..maximum. An empty or reversed scale, or a value that
// is not a number, gives entry 0 (black).
COLORREF GetRatioPaletteColor(double value, double minimum, double maximum);

// Hue in byte 0, saturation in byte 1, value in byte 2 (each 0..240); byte 3 is carried through.
// The core routines take blue in byte 0 and red in byte 2; the COLORREF forms exchange red and blue.
std::uint32_t RgbToHsv(std::uint32_t bgr);
std::uint32_t HsvToRgb(std::uint32_t hsv);
std::uint32_t ColorRefToHsv(COLORREF colour);
COLORREF HsvToColorRef(std::uint32_t hsv);

struct ColorSystem {
    const char* name;
    double xRed, yRed;
    double xGreen, yGreen;
    double xBlue, yBlue;
    double xWhite, yWhite;
    // 0 selects the Rec. 709 transfer function.
    double gamma;
};

extern const ColorSystem kRec709System;

void XyzToRgb(const ColorSystem& cs, double x, double y, double z, double& red, double& green, double& blue);
// Lifts all three by the most negative one; 1 when it changed them.
int ConstrainRgb(double& red, double& green, double& blue);
void GammaCorrect(const ColorSystem& cs, double& c);
void GammaCorrectRgb(const ColorSystem& cs, double& red, double& green, double& blue);
