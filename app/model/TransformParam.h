// How a channel's 8-bit display level becomes a colour: tone stretch, saturation and screening
// colours, pseudo-colour tint. The values are the image stream's display-filter properties.
#pragma once

#include "GdiTypes.h"

#include <cstdint>
#include <string>

// Low when value <= low, high when value >= high, else rounded to nearest (halves to even).
int ClampRound(double value, int low, int high);

class TransformParam {
public:
    TransformParam();
    virtual ~TransformParam() = default;
    TransformParam(const TransformParam& other);
    TransformParam& operator=(const TransformParam& other);

    void Reset(bool restoreDefaults);
    // Null when no switch asks for a palette and `force` is off.
    const RGBQUAD* BuildPalette(bool force);
    const RGBQUAD* BuildTintPalette(bool force);
    // Null with the stretch off; the exporters then use no palette.
    const RGBQUAD* BuildTonePalette();

    // The fourteen filter values, the name and the channel take part; the palettes do not.
    bool SameValues(const TransformParam& other) const;

    std::int32_t Saturation = 0;
    COLORREF SaturationColor = 0x0000FF;
    std::int32_t SaturationThreshold = 255;
    std::int32_t Screening = 0;
    COLORREF ScreeningColor = 0xFF0000;
    std::int32_t ScreeningLow = 0;
    std::int32_t ScreeningHigh = 255;
    std::int32_t Histogram = 0;
    std::int32_t HistogramLow = 0;
    std::int32_t HistogramHigh = 255;
    std::int32_t HistogramMin = 0;
    std::int32_t HistogramMax = 255;
    std::int32_t Pseudo = 0;
    COLORREF PseudoColor = 0xFFFFFF;
    // Other records copy a name along with the values; the reader leaves it as it is.
    std::string name;
    std::int32_t channel = 1;
    RGBQUAD palette[256];
    RGBQUAD tonePalette[256];

private:
    int Stretch(int level) const;
    void CopyValues(const TransformParam& other);
};
