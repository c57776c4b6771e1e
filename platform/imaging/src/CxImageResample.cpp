// Resampling: separable, with area means when shrinking an axis and linear interpolation when
// enlarging it, so stitched tiles neither alias nor show blocks.
#include "imaging/CxImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Tap {
    DWORD index;
    double weight;
};

// For each output position along one axis, the source positions it draws on and their weights.
std::vector<std::vector<Tap>> AxisTaps(DWORD from, DWORD to)
{
    std::vector<std::vector<Tap>> taps(to);
    const double scale = static_cast<double>(from) / to;
    for (DWORD d = 0; d < to; ++d) {
        if (to <= from) {
            const double begin = d * scale;
            const double end = (d + 1) * scale;
            for (DWORD s = static_cast<DWORD>(begin); s < from && s < end; ++s) {
                const double cover = std::min<double>(end, s + 1) - std::max<double>(begin, s);
                if (cover > 0)
                    taps[d].push_back({s, cover / scale});
            }
        } else {
            // Pixel centres map onto pixel centres; the edges repeat the outermost pixel.
            const double at = std::clamp((d + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
            const DWORD left = static_cast<DWORD>(at);
            const double frac = at - left;
            taps[d].push_back({left, 1.0 - frac});
            if (frac > 0)
                taps[d].push_back({left + 1, frac});
        }
    }
    return taps;
}

} // namespace

bool CxImage::Resample(long newWidth, long newHeight, int mode, CxImage* out)
{
    if (mode != 1 || !IsValid() || newWidth <= 0 || newHeight <= 0)
        return false;
    const DWORD width = static_cast<DWORD>(newWidth);
    const DWORD height = static_cast<DWORD>(newHeight);
    const DWORD channels = m_bpp / 8;
    CxImage result;
    if (!result.Create(width, height, m_bpp, m_type))
        return false;
    if (m_bpp == 8)
        result.SetPalette(GetPalette(), m_numColors);
    result.m_transIndex = m_transIndex;
    result.m_transColor = m_transColor;
    result.m_jpegQuality = m_jpegQuality;
    result.m_enabled = m_enabled;

    const auto across = AxisTaps(m_width, width);
    const auto down = AxisTaps(m_height, height);
    // Rows first, into a buffer of the new width and the old height.
    std::vector<double> wide(static_cast<size_t>(width) * channels * m_height);
    for (DWORD y = 0; y < m_height; ++y) {
        const BYTE* src = GetBits(y);
        double* dst = &wide[static_cast<size_t>(y) * width * channels];
        for (DWORD x = 0; x < width; ++x)
            for (const Tap& t : across[x])
                for (DWORD c = 0; c < channels; ++c)
                    dst[x * channels + c] += t.weight * src[t.index * channels + c];
    }
    std::vector<double> row(static_cast<size_t>(width) * channels);
    for (DWORD y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0.0);
        for (const Tap& t : down[y]) {
            const double* src = &wide[static_cast<size_t>(t.index) * width * channels];
            for (size_t i = 0; i < row.size(); ++i)
                row[i] += t.weight * src[i];
        }
        BYTE* dst = result.GetBits(y);
        for (size_t i = 0; i < row.size(); ++i)
            dst[i] = static_cast<BYTE>(std::clamp(std::lround(row[i]), 0L, 255L));
    }
    if (out)
        *out = std::move(result);
    else
        *this = std::move(result);
    return true;
}
