/*
 * Builds 256-entry colour tables that map an 8-bit display level to a colour. Stretch maps a level
 * through the histogram bounds, and the Build methods turn the outcome into grey, a tint or a
 * marking colour. BuildPalette and BuildTintPalette fill the same member array, so a pointer from
 * one shows the other's colours once that has run.
 */
#include "TransformParam.h"

#include <cmath>

int ClampRound(double value, int low, int high)
{
    if (value <= low)
        return low;
    if (value >= high)
        return high;
    // Reached only strictly between the bounds, so the cast fits an int. In the default rounding
    // mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

namespace {

RGBQUAD Grey(int v)
{
    const BYTE b = static_cast<BYTE>(v);
    return RGBQUAD{b, b, b, 0};
}

// COLORREF has red in the low byte while RGBQUAD starts with blue, hence the shifts 16, 8, 0.
// Colour 0x0000FF at level 128 gives blue 0, green 0, red 128.
RGBQUAD Scaled(COLORREF colour, int level)
{
    auto part = [&](int shift) {
        const double c = static_cast<double>((colour >> shift) & 0xFF);
        return static_cast<BYTE>(ClampRound(c * level / 255.0, 0, 255));
    };
    return RGBQUAD{part(16), part(8), part(0), 0};
}

} // namespace

TransformParam::TransformParam() = default;

// Palettes are not copied, so a copy has to build its own before using one.
TransformParam::TransformParam(const TransformParam& other) { CopyValues(other); }

TransformParam& TransformParam::operator=(const TransformParam& other)
{
    if (this != &other)
        CopyValues(other);
    return *this;
}

// Keep this list in step with SameValues: a field missing here would make a copy differ from its
// source.
void TransformParam::CopyValues(const TransformParam& o)
{
    Saturation = o.Saturation;
    SaturationColor = o.SaturationColor;
    SaturationThreshold = o.SaturationThreshold;
    Screening = o.Screening;
    ScreeningColor = o.ScreeningColor;
    ScreeningLow = o.ScreeningLow;
    ScreeningHigh = o.ScreeningHigh;
    Histogram = o.Histogram;
    HistogramLow = o.HistogramLow;
    HistogramHigh = o.HistogramHigh;
    HistogramMin = o.HistogramMin;
    HistogramMax = o.HistogramMax;
    Pseudo = o.Pseudo;
    PseudoColor = o.PseudoColor;
    name = o.name;
    channel = o.channel;
}

bool TransformParam::SameValues(const TransformParam& o) const
{
    return Saturation == o.Saturation && SaturationColor == o.SaturationColor &&
        SaturationThreshold == o.SaturationThreshold && Screening == o.Screening &&
        ScreeningColor == o.ScreeningColor && ScreeningLow == o.ScreeningLow && ScreeningHigh == o.ScreeningHigh &&
        Histogram == o.Histogram && HistogramLow == o.HistogramLow && HistogramHigh == o.HistogramHigh &&
        HistogramMin == o.HistogramMin && HistogramMax == o.HistogramMax && Pseudo == o.Pseudo &&
        PseudoColor == o.PseudoColor && name == o.name && channel == o.channel;
}

void TransformParam::Reset(bool restoreDefaults)
{
    Saturation = 0;
    Screening = 0;
    Histogram = 0;
    Pseudo = 0;
    if (restoreDefaults) {
        const TransformParam defaults;
        // Saved first because CopyValues overwrites the name; the channel does return to its
        // default of 1.
        const std::string keptName = name;
        CopyValues(defaults);
        name = keptName;
    }
}

int TransformParam::Stretch(int level) const
{
    if (!Histogram)
        return level;
    // Equal bounds from a file must not divide: the step falls at Low.
    if (HistogramHigh == HistogramLow)
        return level <= HistogramLow ? HistogramMin : HistogramMax;
    // With Low 50, High 150, Min 0 and Max 255, level 100 gives 50 * 255 / 100 = 127.5, rounded to
    // 128. Levels outside Low to High are clamped to Min or Max.
    const double v = static_cast<double>(level - HistogramLow) * (HistogramMax - HistogramMin) /
            static_cast<double>(HistogramHigh - HistogramLow) +
        HistogramMin;
    return ClampRound(v, HistogramMin, HistogramMax);
}

const RGBQUAD* TransformParam::BuildPalette(bool force)
{
    if (!Saturation && !Screening && !Histogram && !force)
        return nullptr;
    for (int i = 0; i < 256; ++i) {
        // Saturation wins over screening and uses the raw level for both test and brightness.
        if (Saturation && i >= SaturationThreshold) {
            palette[i] = Scaled(SaturationColor, i);
            continue;
        }
        const int v = Stretch(i);
        // The range is tested on the raw level, but the colour is scaled by the stretched one.
        if (Screening && ScreeningLow <= i && i <= ScreeningHigh)
            palette[i] = Scaled(ScreeningColor, v);
        else
            palette[i] = Grey(v);
    }
    return palette;
}

// With the tint on, saturation and screening colours play no part, and a table is returned
// whatever `force` says.
const RGBQUAD* TransformParam::BuildTintPalette(bool force)
{
    if (!Pseudo)
        return BuildPalette(force);
    for (int i = 0; i < 256; ++i)
        palette[i] = Scaled(PseudoColor, Stretch(i));
    return palette;
}

// Fills an array of its own, so a table from the other two methods stays intact.
const RGBQUAD* TransformParam::BuildTonePalette()
{
    if (!Histogram)
        return nullptr;
    for (int i = 0; i < 256; ++i)
        tonePalette[i] = Grey(Stretch(i));
    return tonePalette;
}
