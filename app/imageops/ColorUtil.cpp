/*
 * Maps measured ratios to display colours and converts colours between RGB, an integer
 * hue/saturation/value form and CIE XYZ. Ratio lookups share one 256-entry table, interpolated
 * from a few key colours on first use. The packed conversions work on blue in the low byte, so the
 * COLORREF variants swap red and blue around them. In the XYZ path, conversion can give negative
 * components; these are lifted to zero before gamma correction, since a power of a negative number
 * is generally undefined.
 */
#include "ColorUtil.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};

// Every sixteenth entry of the ratio palette (and the last); the entries between are interpolated.
constexpr std::array<Rgb, 17> kPaletteKeys = {{
    {0, 0, 0},
    {0, 57, 99},
    {0, 114, 199},
    {0, 172, 238},
    {65, 229, 201},
    {145, 255, 163},
    {204, 255, 126},
    {218, 255, 88},
    {233, 240, 51},
    {247, 206, 14},
    {250, 172, 30},
    {242, 124, 80},
    {234, 53, 129},
    {225, 104, 178},
    {222, 155, 222},
    {239, 206, 239},
    {255, 255, 255},
}};

std::array<COLORREF, 256> BuildPalette()
{
    std::array<COLORREF, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        const int k = std::min(i / 16, 15);
        const int start = k * 16;
        // The last segment spans 15 steps, not 16, so entry 255 lands exactly on the final white
        // key. Entry 8 lies halfway between keys 0 and 1: blue is 49.5, rounded to 50.
        const int span = (k == 15) ? 15 : 16;
        const Rgb& a = kPaletteKeys[k];
        const Rgb& b = kPaletteKeys[k + 1];
        const auto mix = [&](int from, int to) {
            return static_cast<int>(std::nearbyint(from + (to - from) * double(i - start) / span));
        };
        palette[i] = RGB(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    }
    return palette;
}

const std::array<COLORREF, 256>& Palette()
{
    // Built on the first call; C++ makes this initialisation run once even with several threads.
    static const std::array<COLORREF, 256> palette = BuildPalette();
    return palette;
}

// Exchanges bytes 0 and 2 and keeps the others, so applying it twice restores the input.
std::uint32_t SwapRedBlue(std::uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

} // namespace

COLORREF GetRatioPaletteEntry(int index) { return Palette()[std::clamp(index, 0, 255)]; }

COLORREF GetRatioPaletteColor(double value, double minimum, double maximum)
{
    // An empty scale would divide by zero; it shows black rather than white or an undefined index.
    if (!(maximum > minimum))
        return Palette()[0];
    // On a scale of 1 to 2, a value of 1.5 gives 127.5, which rounds to entry 128.
    const double index = std::nearbyint((value - minimum) * 255.0 / (maximum - minimum));
    // The negated test also catches NaN. Both limits are checked while the index is still a
    // double, because casting an out-of-range double to int is undefined.
    if (!(index > 0.0))
        return Palette()[0];
    if (index >= 255.0)
        return Palette()[255];
    return Palette()[static_cast<int>(index)];
}

// Packs hue in the low byte, then saturation, then value, each on a scale up to 240; the top byte
// passes through. Pure green gives hue 80, saturation 240, value 240.
std::uint32_t RgbToHsv(std::uint32_t bgr)
{
    const int b = bgr & 0xFF;
    const int g = (bgr >> 8) & 0xFF;
    const int r = (bgr >> 16) & 0xFF;
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int value = max * 240 / 255;
    int saturation = 0;
    int hue = 160;
    // Greys skip this block and keep hue 160 with saturation 0, which avoids dividing by a zero
    // difference.
    if (max != min) {
        const int d = max - min;
        saturation = d * 240 / max;
        const int rd = (d / 2 + (max - r) * 40) / d;
        const int gd = (d / 2 + (max - g) * 40) / d;
        const int bd = (d / 2 + (max - b) * 40) / d;
        if (r == max)
            hue = bd - gd;
        else if (g == max)
            hue = 80 + rd - bd;
        else
            hue = 160 + gd - rd;
        // Magenta has red as its maximum, so its hue comes out as 0 - 40 and wraps to 200.
        if (hue < 0)
            hue += 240;
        if (hue > 240)
            hue -= 240;
    }
    return (bgr & 0xFF000000u) | (std::uint32_t(value) << 16) | (std::uint32_t(saturation) << 8) | std::uint32_t(hue);
}

std::uint32_t HsvToRgb(std::uint32_t hsv)
{
    int h = hsv & 0xFF;
    const int s = (hsv >> 8) & 0xFF;
    // Stretches 240 back to 255: 240 * 136 / 128 = 255.
    const int v = ((hsv >> 16) & 0xFF) * 136 / 128;
    if (h >= 240)
        h -= 240;
    int r = v, g = v, b = v;
    if (s != 0) {
        // The hue circle is six sectors of 40, and f is the position within one. Hue 80 is sector
        // 2 with f = 0, so p and t are 0 and full green returns.
        const int f = h % 40;
        const int p = (240 - s) * v / 240;
        const int q = (240 - s * f / 40) * v / 240;
        const int t = (240 - (40 - f) * s / 40) * v / 240;
        switch (h / 40) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    return (hsv & 0xFF000000u) | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) |
        std::uint32_t(b & 0xFF);
}

std::uint32_t ColorRefToHsv(COLORREF colour) { return RgbToHsv(SwapRedBlue(colour)); }

COLORREF HsvToColorRef(std::uint32_t hsv) { return SwapRedBlue(HsvToRgb(hsv)); }

const ColorSystem kRec709System = {"CIE REC 709", 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3291, 0.0};

void XyzToRgb(const ColorSystem& cs, double x, double y, double z, double& red, double& green, double& blue)
{
    const double xr = cs.xRed, yr = cs.yRed, zr = 1 - (xr + yr);
    const double xg = cs.xGreen, yg = cs.yGreen, zg = 1 - (xg + yg);
    const double xb = cs.xBlue, yb = cs.yBlue, zb = 1 - (xb + yb);
    const double xw = cs.xWhite, yw = cs.yWhite, zw = 1 - (xw + yw);

    // These cross products are the rows of the inverse primaries matrix, short of the determinant,
    // which cancels in the white scaling below.
    double rx = yg * zb - yb * zg, ry = xb * zg - xg * zb, rz = xg * yb - xb * yg;
    double gx = yb * zr - yr * zb, gy = xr * zb - xb * zr, gz = xb * yr - xr * yb;
    double bx = yr * zg - yg * zr, by = xg * zr - xr * zg, bz = xr * yg - xg * yr;

    // Dividing by these makes the white point at Y = 1 come out as red = green = blue = 1. yWhite
    // must not be zero.
    const double rw = (rx * xw + ry * yw + rz * zw) / yw;
    const double gw = (gx * xw + gy * yw + gz * zw) / yw;
    const double bw = (bx * xw + by * yw + bz * zw) / yw;
    rx /= rw, ry /= rw, rz /= rw;
    gx /= gw, gy /= gw, gz /= gw;
    bx /= bw, by /= bw, bz /= bw;

    red = rx * x + ry * y + rz * z;
    green = gx * x + gy * y + gz * z;
    blue = bx * x + by * y + bz * z;
}

int ConstrainRgb(double& red, double& green, double& blue)
{
    // Adds the same amount to every component: (-0.1, 0.5, 0.2) becomes (0, 0.6, 0.3). Values
    // above 1 are not limited.
    const double w = -std::min({0.0, red, green, blue});
    if (w > 0) {
        red += w, green += w, blue += w;
        return 1;
    }
    return 0;
}

void GammaCorrect(const ColorSystem& cs, double& c)
{
    // A gamma of zero selects the Rec. 709 curve below; its linear part has a slope of about 4.5,
    // derived so that both parts meet at the cutoff.
    if (cs.gamma != 0.0) {
        c = std::pow(c, 1.0 / cs.gamma);
        return;
    }
    constexpr double kCutoff = 0.018;
    if (c >= kCutoff)
        c = 1.099 * std::pow(c, 0.45) - 0.099;
    else
        c *= (1.099 * std::pow(kCutoff, 0.45) - 0.099) / kCutoff;
}

void GammaCorrectRgb(const ColorSystem& cs, double& red, double& green, double& blue)
{
    GammaCorrect(cs, red);
    GammaCorrect(cs, green);
    GammaCorrect(cs, blue);
}
