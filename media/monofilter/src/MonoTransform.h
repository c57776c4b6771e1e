// The display filter's picture work, apart from the graph: the colour tables built from the
// settings, the crop of the input rows, the per-sample transform of Y8 rows into RGB24 rows and
// the box outline.
#pragma once

#include "win/WinTypes.h"

#include <array>
#include <cstddef>

struct MonoSettings {
    LONG Saturation = 0;
    LONG Screening = 0;
    LONG Histogram = 0;
    // The client sets these before streaming; white keeps a pseudo-coloured picture grey.
    LONG Pseudo = 0;
    COLORREF SaturationColor = 0x0000FF;
    COLORREF ScreeningColor = 0xFF0000;
    COLORREF PseudoColor = 0xFFFFFF;
    BYTE SaturationThreshold = 255;
    BYTE ScreeningLow = 0;
    BYTE ScreeningHigh = 255;
    BYTE HistogramLow = 0;
    BYTE HistogramHigh = 255;
    BYTE HistogramMin = 0;
    BYTE HistogramMax = 255;
    LONG DrawBox = 0;
    LONG BoxLeft = 0;
    LONG BoxTop = 0;
    LONG BoxRight = 800;
    LONG BoxBottom = 600;
    LONG CropHeight = 0;

    // Whether the tables take part at all; tested once per sample.
    bool UsesTables() const { return Saturation || Screening || Histogram || Pseudo; }
};

// Indexed by the input grey level.
struct MonoTables {
    std::array<BYTE, 256> red{};
    std::array<BYTE, 256> green{};
    std::array<BYTE, 256> blue{};
};

MonoTables BuildMonoTables(const MonoSettings& s);

// The histogram stretch of one grey level (without the switch).
BYTE HistogramLevel(const MonoSettings& s, int level);

// Rows left out at the start and at the end of the input so that CropHeight rows stay.
struct MonoCrop {
    LONG top = 0;
    LONG bottom = 0;
};
MonoCrop ComputeMonoCrop(LONG inputHeight, LONG cropHeight);

// Bytes from one output row to the next: RGB24 rows are padded to four bytes.
inline std::size_t MonoOutputStride(LONG width) { return ((static_cast<std::size_t>(width) * 3 + 3) / 4) * 4; }

// Turns the input rows from `topSkip` on into `rows` RGB24 rows of `width` pixels. The whole
// output buffer is cleared first; rows that either buffer cannot hold are left out.
void TransformMonoFrame(const BYTE* in, std::size_t inSize, BYTE* out, std::size_t outSize, LONG width, LONG rows,
                        LONG topSkip, bool useTables, const MonoTables& tables);

// Paints the two-pixel outline of the box in blue. The four edges are first clamped into the
// frame and stored back, so that the settings show the box as drawn.
void DrawMonoBox(BYTE* out, std::size_t outSize, LONG width, LONG rows, LONG& left, LONG& top, LONG& right,
                 LONG& bottom);
