/*
 * Holds the pixel arithmetic, free of any filter state. BuildMonoTables turns the settings into
 * one red, green and blue value for each of the 256 input levels, and TransformMonoFrame looks
 * each pixel up in them. ComputeMonoCrop splits the rows left out by a centred crop; its top part
 * is the row skip that TransformMonoFrame expects. DrawMonoBox paints over the finished output, so
 * it has to run after the frame is written.
 */
#include "MonoTransform.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// At or below the low bound gives it, at or above the high bound gives that, else truncated.
int ClampLevel(double v, double low, double high)
{
    if (v <= low)
        return static_cast<int>(low);
    if (v >= high)
        return static_cast<int>(high);
    return static_cast<int>(v);
}

struct ColourFactors {
    double red;
    double green;
    double blue;
};

ColourFactors FactorsOf(COLORREF c)
{
    // One part in 255, so a colour component of 255 gives a factor of 1 and 128 gives about 0.502.
    constexpr double perLevel = 0.00392156862745098;
    return {GetRValue(c) * perLevel, GetGValue(c) * perLevel, GetBValue(c) * perLevel};
}

// Tints level v and stores it at entry i; the two differ when the histogram has changed the level.
// With a component of 128, level 200 gives 100.39, stored as 100.
void PutScaled(MonoTables& t, int i, int v, const ColourFactors& f)
{
    t.red[i] = static_cast<BYTE>(ClampLevel(v * f.red, 0, 255));
    t.green[i] = static_cast<BYTE>(ClampLevel(v * f.green, 0, 255));
    t.blue[i] = static_cast<BYTE>(ClampLevel(v * f.blue, 0, 255));
}

} // namespace

BYTE HistogramLevel(const MonoSettings& s, int level)
{
    const int low = s.HistogramLow;
    const int high = s.HistogramHigh;
    // An empty input window is a step at its level: dividing by zero would give NaN at the step.
    if (high == low)
        return level <= low ? s.HistogramMin : s.HistogramMax;
    // Linear stretch of the input window onto the output range. With a window of 50 to 150 and a
    // range of 0 to 255, level 100 gives 50 * 255 / 100 = 127.5, cut to 127; levels below 50 give
    // 0.
    const double v = s.HistogramMin +
        static_cast<double>(level - low) * static_cast<double>(s.HistogramMax - s.HistogramMin) / (high - low);
    return static_cast<BYTE>(ClampLevel(v, s.HistogramMin, s.HistogramMax));
}

MonoTables BuildMonoTables(const MonoSettings& s)
{
    MonoTables t;
    const ColourFactors saturation = FactorsOf(s.SaturationColor);
    const ColourFactors screening = FactorsOf(s.ScreeningColor);
    const ColourFactors pseudo = FactorsOf(s.PseudoColor);
    // The order of the tests sets the priority: pseudo colour covers every level, then saturation,
    // then screening, then grey. The threshold and the screening bounds are compared with the
    // input level i, not with the stretched v, and saturation also tints by i.
    for (int i = 0; i < 256; ++i) {
        const int v = s.Histogram ? HistogramLevel(s, i) : i;
        if (s.Pseudo) {
            PutScaled(t, i, v, pseudo);
        } else if (s.Saturation && i >= s.SaturationThreshold) {
            PutScaled(t, i, i, saturation);
        } else if (s.Screening && s.ScreeningLow <= i && i <= s.ScreeningHigh) {
            PutScaled(t, i, v, screening);
        } else {
            t.red[i] = t.green[i] = t.blue[i] = static_cast<BYTE>(v);
        }
    }
    return t;
}

MonoCrop ComputeMonoCrop(LONG inputHeight, LONG cropHeight)
{
    // A crop height that is zero, negative or not below the input height means no crop. A negative
    // input height gets none either, as any positive crop height exceeds it.
    if (cropHeight <= 0 || cropHeight >= inputHeight)
        return {};
    // Halving rounds down, so an odd remainder goes to the bottom: 481 rows cropped to 240 give
    // 120 and 121.
    const LONG top = (inputHeight - cropHeight) / 2;
    return {top, inputHeight - top - cropHeight};
}

void TransformMonoFrame(const BYTE* in, std::size_t inSize, BYTE* out, std::size_t outSize, LONG width, LONG rows,
                        LONG topSkip, bool useTables, const MonoTables& tables)
{
    // Clears the whole buffer first, so rows that are not written below, and row padding, stay
    // zero.
    std::memset(out, 0, outSize);
    if (width <= 0 || rows <= 0 || topSkip < 0)
        return;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t stride = MonoOutputStride(width);
    const std::size_t skipped = w * static_cast<std::size_t>(topSkip);
    // Input rows are taken as width bytes each without padding, and an incomplete last row is not
    // counted. The comparison comes first because the unsigned subtraction would wrap.
    const std::size_t inRows = inSize > skipped ? (inSize - skipped) / w : 0;
    // The last row needs only its pixels, not its padding: for width 5 and a stride of 16, 47
    // bytes hold (47 - 15) / 16 + 1 = 3 rows.
    const std::size_t outRows = outSize >= w * 3 ? (outSize - w * 3) / stride + 1 : 0;
    const std::size_t n = std::min({static_cast<std::size_t>(rows), inRows, outRows});
    // One look-up per pixel: the three table bytes packed in memory order, written four at a time
    // (the fourth byte is overwritten by the next pixel; the last pixel of a row is written alone).
    std::array<std::uint32_t, 256> packed;
    for (int i = 0; i < 256; ++i) {
        const BYTE b = useTables ? tables.blue[i] : static_cast<BYTE>(i);
        const BYTE g = useTables ? tables.green[i] : static_cast<BYTE>(i);
        const BYTE r = useTables ? tables.red[i] : static_cast<BYTE>(i);
        const BYTE bytes[4] = {b, g, r, 0};
        std::memcpy(&packed[static_cast<std::size_t>(i)], bytes, 4);
    }
    for (std::size_t y = 0; y < n; ++y) {
        const BYTE* src = in + skipped + y * w;
        BYTE* dst = out + y * stride;
        for (std::size_t x = 0; x + 1 < w; ++x)
            std::memcpy(dst + 3 * x, &packed[src[x]], 4);
        std::memcpy(dst + 3 * (w - 1), &packed[src[w - 1]], 3);
    }
}

void DrawMonoBox(BYTE* out, std::size_t outSize, LONG width, LONG rows, LONG& left, LONG& top, LONG& right,
                 LONG& bottom)
{
    if (width <= 0 || rows <= 0)
        return;
    // The clamped edges go back to the caller even if nothing is drawn. For width 640, a left of
    // -5 becomes 0 and a right of 700 becomes 639.
    left = std::clamp(left, 0, width - 1);
    right = std::clamp(right, 0, width - 1);
    top = std::clamp(top, 0, rows - 1);
    bottom = std::clamp(bottom, 0, rows - 1);
    // Beyond this point the box is at least two pixels wide and high, so the inner lines at left +
    // 1 or bottom - 1 cannot leave it.
    if (left >= right || top >= bottom)
        return;
    const std::size_t stride = MonoOutputStride(width);
    auto paint = [&](LONG x, LONG y) {
        const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
        // Skips a pixel whose three bytes do not all fit, which matters when the buffer holds
        // fewer rows than the type states.
        if (at + 3 > outSize)
            return;
        // Bytes are in blue, green, red order, so the outline is pure blue.
        out[at] = 255;
        out[at + 1] = 0;
        out[at + 2] = 0;
    };
    for (LONG x = left; x <= right; ++x) {
        paint(x, top);
        paint(x, top + 1);
        paint(x, bottom - 1);
        paint(x, bottom);
    }
    // The horizontal lines already cover two rows at each end, so the sides start at top + 2 and
    // stop at bottom - 2; for a box up to four rows high the loop does not run.
    for (LONG y = top + 2; y <= bottom - 2; ++y) {
        paint(left, y);
        paint(left + 1, y);
        paint(right - 1, y);
        paint(right, y);
    }
}
