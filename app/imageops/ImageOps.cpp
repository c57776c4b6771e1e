/*
 * Builds composites, ratio pictures and pseudo colour pixel by pixel, and finds display levels and
 * focus peaks. Both mixers first gather their usable inputs with CollectInputs, then read an 8-bit
 * input through its tint and a colour one directly. The image builders fill a separate
 * blue-green-red buffer and hand it to the target at the end, so no input pixel is overwritten
 * while it is still needed. They return false when an argument is unusable or the buffer cannot be
 * had. FindAutoLevels works on bins such as ComputeHistogram fills.
 */
#include "ImageOps.h"

#include "ColorUtil.h"
#include "FilterSettings.h"
#include "PolyFit.h"
#include "Settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

// One usable source; `tint` is applied only when `colour` is false. The pointer is borrowed, so
// the image must outlive the mixing call.
struct Input {
    const CxImage* image;
    COLORREF tint;
    bool colour;
};

// Leaves out null, invalid or wrong-depth images instead of failing, so the mixers work with what
// is left. The position in `grey` picks the tint, so a missing first image does not shift the
// tints of the others.
std::vector<Input> CollectInputs(const CxImage* image1, const CxImage* image2, const CxImage* image3,
                                 const CxImage* colour, const CFilterSettings& filters)
{
    std::vector<Input> inputs;
    const CxImage* grey[3] = {image1, image2, image3};
    for (int i = 0; i < 3; ++i)
        if (grey[i] && grey[i]->IsValid() && grey[i]->GetBpp() == 8)
            inputs.push_back({grey[i], GetCompositeTint(filters, i), false});
    if (colour && colour->IsValid() && colour->GetBpp() == 24)
        inputs.push_back({colour, RGB(255, 255, 255), true});
    return inputs;
}

// Nearest integer, ties to even.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Blue, green, red contributions of an 8-bit value under a tint.
std::array<int, 3> Tinted(COLORREF tint, double v)
{
    return {RoundEven(GetBValue(tint) * v / 255.0), RoundEven(GetGValue(tint) * v / 255.0),
            RoundEven(GetRValue(tint) * v / 255.0)};
}

std::array<int, 3> ColourOf(const CxImage& image, long x, long y)
{
    const RGBQUAD q = image.GetPixelColor(x, y);
    return {q.rgbBlue, q.rgbGreen, q.rgbRed};
}

} // namespace

// A custom colour takes precedence over the numbered choice. COLORREF keeps red in the low byte,
// so 0xFF0000 is blue and 0x0000FF is red.
COLORREF GetCompositeTint(const CFilterSettings& filters, int channel)
{
    if (filters.useCustom[channel])
        return filters.colorCustom[channel];
    switch (filters.color[channel]) {
    case 0: return GetPhaseGrey();
    case 1: return 0xFF0000;
    case 2: return 0x00FF00;
    case 3: return 0x0000FF;
    default: return 0xFFFFFF;
    }
}

bool MixChannelsAveraged(DWORD width, DWORD height, const CxImage* image1, const CxImage* image2, const CxImage* image3,
                         const CxImage* colour, CxImage* result, const CFilterSettings& filters, bool normalise)
{
    const std::vector<Input> inputs = CollectInputs(image1, image2, image3, colour, filters);
    if (inputs.empty() || !result)
        return false;

    int maximum = 255;
    if (normalise) {
        maximum = 0;
        // Colour pixels enter the maximum with their largest component; only the 8-bit inputs are
        // scaled by it below.
        for (const Input& in : inputs)
            for (DWORD y = 0; y < height; ++y)
                for (DWORD x = 0; x < width; ++x) {
                    int v = in.image->GetPixelGray2(long(x), long(y));
                    if (in.colour) {
                        const std::array<int, 3> c = ColourOf(*in.image, long(x), long(y));
                        v = std::max({c[0], c[1], c[2]});
                    }
                    maximum = std::max(maximum, v);
                }
    }

    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[std::size_t(width) * height * 3]);
    if (!buffer)
        return false;
    const int count = static_cast<int>(inputs.size());
    BYTE* out = buffer.get();
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x, out += 3) {
            int sum[3] = {0, 0, 0};
            for (const Input& in : inputs) {
                std::array<int, 3> part;
                if (in.colour) {
                    part = ColourOf(*in.image, long(x), long(y));
                } else {
                    double v = in.image->GetPixelGray2(long(x), long(y));
                    // A maximum of 0 must not be divided by. With a maximum of 100, a grey of 50
                    // becomes 127.5 before the tint rounds it.
                    if (maximum == 0)
                        v = 0.0;
                    else if (maximum != 255)
                        v = v * 255.0 / maximum;
                    part = Tinted(in.tint, v);
                }
                for (int c = 0; c < 3; ++c)
                    sum[c] += part[c];
            }
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<BYTE>(std::min(sum[c] / count, 255));
        }
    return result->CreateFromRGBBottomToTop(width, height, buffer.get());
}

bool MixChannelsAutoLevel(DWORD width, DWORD height, const CxImage* image1, const CxImage* image2,
                          const CxImage* image3, const CxImage* colour, CxImage* result, const CFilterSettings& filters)
{
    const std::vector<Input> inputs = CollectInputs(image1, image2, image3, colour, filters);
    if (inputs.empty() || !result)
        return false;
    const std::size_t components = std::size_t(width) * height * 3;
    std::unique_ptr<std::uint32_t[]> sums(new (std::nothrow) std::uint32_t[components]);
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[components]);
    if (!sums || !buffer)
        return false;

    // Four inputs of at most 255 add up to 1020, so 1024 bins keep every sum apart.
    std::array<std::uint64_t, 1024> histogram{};
    std::uint32_t* s = sums.get();
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x, s += 3) {
            s[0] = s[1] = s[2] = 0;
            for (const Input& in : inputs) {
                const std::array<int, 3> part = in.colour ? ColourOf(*in.image, long(x), long(y))
                                                          : Tinted(in.tint, in.image->GetPixelGray2(long(x), long(y)));
                for (int c = 0; c < 3; ++c)
                    s[c] += static_cast<std::uint32_t>(part[c]);
            }
            for (int c = 0; c < 3; ++c)
                ++histogram[std::min<std::uint32_t>(s[c], 1023)];
        }

    // Counts components, not pixels: 640 x 480 gives 921600 components and wanted = 460. Going
    // down from the top, the bin where the running count reaches that becomes the level. For tiny
    // images wanted is 0 and the brightest occupied bin is taken, which is why empty bins are
    // skipped.
    const std::uint64_t wanted = components / 2000;
    std::uint64_t running = 0;
    int level = 0;
    for (int bin = 1023; bin >= 0; --bin) {
        if (histogram[bin] == 0)
            continue;
        running += histogram[bin];
        if (running >= wanted) {
            level = bin;
            break;
        }
    }

    for (std::size_t i = 0; i < components; ++i) {
        int v = 0;
        // Level 0 would divide by zero and gives a black picture instead. With level 600 a sum of
        // 300 gives 127.5, rounded to 128, and sums from 600 up end at 255.
        if (level > 0) {
            v = RoundEven(sums[i] * 255.0 / level);
            if (v > 254)
                v = 255;
        }
        buffer[i] = static_cast<BYTE>(v);
    }
    // Frees the sums before the result takes its own memory.
    sums.reset();
    return result->CreateFromRGBBottomToTop(width, height, buffer.get());
}

bool CreateRatioImage(DWORD width, DWORD height, const WORD* first, WORD threshold1, const WORD* second,
                      WORD threshold2, CxImage* result)
{
    if (!first || !second || !result)
        return false;
    const auto settings = g_settings.Snapshot();
    const double lo = std::log10(settings->RATIO_MIN);
    const double hi = std::log10(settings->RATIO_MAX);

    const std::size_t pixels = std::size_t(width) * height;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[pixels * 3]);
    if (!buffer)
        return false;
    for (std::size_t i = 0; i < pixels; ++i) {
        const WORD a = static_cast<WORD>(first[i] >> 4);
        const WORD b = static_cast<WORD>(second[i] >> 4);
        COLORREF c = RGB(0, 0, 0);
        // The thresholds are compared with the 12-bit values. Zeros are ruled out first, since
        // they would divide by zero or take the logarithm of zero. For a = 1000 and b = 2000 the
        // logarithm is about 0.301, placed between lo and hi.
        if (a != 0 && b != 0 && a >= threshold1 && b >= threshold2)
            c = GetRatioPaletteColor(std::log10(double(b) / a), lo, hi);
        buffer[i * 3 + 0] = GetBValue(c);
        buffer[i * 3 + 1] = GetGValue(c);
        buffer[i * 3 + 2] = GetRValue(c);
    }
    return result->CreateFromRGBTopToBottom(width, height, buffer.get());
}

DWORD ComputeHistogram(const CxImage& image, DWORD bins[256])
{
    std::fill(bins, bins + 256, DWORD{0});
    if (!image.IsValid() || image.GetBpp() != 8)
        return 0;
    const long width = long(image.GetWidth()), height = long(image.GetHeight());
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            ++bins[image.GetPixelIndex(x, y)];
    return *std::max_element(bins, bins + 256);
}

void FindAutoLevels(const DWORD bins[256], int& low, int& high)
{
    low = 0;
    high = 255;
    std::uint64_t total = 0;
    for (int i = 0; i < 256; ++i)
        total += bins[i];
    const auto lowCount = static_cast<std::uint64_t>(std::nearbyint(double(total) * 0.005));
    const auto highCount = static_cast<std::uint64_t>(std::nearbyint(double(total) * 0.0005));

    // For 1,000,000 pixels the limits are 5000 and 500: `low` is the first level at which the
    // count from below exceeds 5000, `high` the first from above at which it exceeds 500. No
    // pixels at all leave 0 and 255.
    std::uint64_t running = 0;
    for (int i = 0; i < 256; ++i) {
        running += bins[i];
        if (running > lowCount) {
            low = i;
            break;
        }
    }
    running = 0;
    for (int i = 255; i >= 0; --i) {
        running += bins[i];
        if (running > highCount) {
            high = i;
            break;
        }
    }
    if (low >= high) {
        low = 0;
        high = 255;
    }
}

bool ApplyPseudoColor(CxImage* image, const RGBQUAD* palette)
{
    if (!image || !image->IsValid() || !palette || image->GetBpp() != 8)
        return false;
    // `palette` must hold 256 entries; it is set before the loop because GetPixelColor looks each
    // index up in it.
    image->SetPalette(palette, 256);
    const DWORD width = image->GetWidth(), height = image->GetHeight();
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[std::size_t(width) * height * 3]);
    if (!buffer)
        return false;
    BYTE* out = buffer.get();
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x, out += 3) {
            const RGBQUAD q = image->GetPixelColor(long(x), long(y));
            out[0] = q.rgbBlue;
            out[1] = q.rgbGreen;
            out[2] = q.rgbRed;
        }
    return image->CreateFromRGBBottomToTop(width, height, buffer.get());
}

int FindRawPeak(int count, const double* positions, const double* samples)
{
    if (count <= 0)
        return 0;
    if (count == 1)
        return RoundEven(positions[0]);
    int index = 0;
    for (int i = 1; i < count; ++i)
        if (samples[i] > samples[index])
            index = i;
    // A maximum at an end has no lower sample on its other side to confirm it; of 7 samples, index
    // 3 is taken.
    if (index == 0 || index == count - 1)
        index = count / 2;
    return RoundEven(positions[index]);
}

int FindFittedPeak(int count, const double* positions, const double* samples)
{
    if (count <= 0)
        return 0;
    // A fresh object is needed for each curve, since FitPeak compares with the peak it already
    // holds, which starts at 0.
    CPolyFit fit;
    fit.FitPeak(count, positions, samples);
    return RoundEven(fit.PeakX());
}

double LogBase(double a, double b) { return std::log(a) / std::log(b); }
