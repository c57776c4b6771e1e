// Conversions of camera frames and packed buffers into images, raw frame files, pasting, halving and
// the channel mixes of the composite views. Results are built aside and moved in at the end, so an
// image may be its own source.
#include "imaging/CxImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A null, invalid or non-8-bit image gives false, so the mixers can pass optional inputs straight
// in without testing the pointer first.
bool IsGrey8(const CxImage* image) { return image && image->IsValid() && image->GetBpp() == 8; }

// Only the upper end is limited: the sums passed in are built from bytes and weights of 0 to 100,
// so they cannot go below zero. 300 becomes 255.
BYTE Clip(long v) { return static_cast<BYTE>(std::min(255L, v)); }

// The display narrows every frame of every channel; the normal optimisation level leaves the plain
// loop scalar, at ten times the cost of copying the frame.
void HighBytes(const WORD* in, BYTE* out, DWORD count)
{
    DWORD c = 0;
#ifdef __SSE2__
    // Stops while fewer than 16 samples remain, so neither the loads nor the store pass the end of
    // the row. The unaligned forms are needed because rows may start at any address.
    for (; c + 16 <= count; c += 16) {
        const __m128i lo = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c + 8)), 8);
        // After the shift each lane holds at most 255, so the saturating pack changes no value:
        // 0x1234 becomes 0x12.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the tail of the row, or the whole row without SSE2. For a count of 1100 the vector
    // loop covers 1088 samples and 12 are left here.
    for (; c < count; ++c)
        out[c] = static_cast<BYTE>(in[c] >> 8);
}

} // namespace

bool CxImage::CreateFromY16(DWORD width, DWORD height, const WORD* buffer, bool topToBottom)
{
    CxImage out;
    // Allocate does not promise zeroed pixels, which is enough here because the loop below writes
    // each pixel. On failure the old image is dropped too, so the caller never shows a stale
    // frame.
    if (!buffer || !out.Allocate(width, height, 8)) {
        Destroy();
        return false;
    }
    // Row 0 of an image is its bottom row. With a height of 4 and topToBottom set, buffer row 0
    // goes to image row 3. The widening cast keeps the offset from wrapping at 32 bits on large
    // frames.
    for (DWORD r = 0; r < height; ++r)
        HighBytes(buffer + static_cast<size_t>(r) * width, out.GetBits(topToBottom ? height - 1 - r : r), width);
    *this = std::move(out);
    return true;
}

bool CxImage::CreateFromPacked(DWORD width, DWORD height, const BYTE* buffer, DWORD bpp, bool topToBottom)
{
    CxImage out;
    if (!buffer || !out.Allocate(width, height, bpp)) {
        Destroy();
        return false;
    }
    // The buffer is taken as tightly packed, with no padding between rows: 10 pixels at 24 bits
    // are 30 bytes. Image rows are addressed one by one through GetBits, so their own spacing does
    // not matter.
    const size_t rowBytes = static_cast<size_t>(width) * (bpp / 8);
    for (DWORD r = 0; r < height; ++r)
        std::memcpy(out.GetBits(topToBottom ? height - 1 - r : r), buffer + r * rowBytes, rowBytes);
    *this = std::move(out);
    return true;
}

bool CxImage::CreateFromY16TopToBottom(DWORD width, DWORD height, const WORD* buffer)
{
    return CreateFromY16(width, height, buffer, true);
}

bool CxImage::CreateFromY16BottomToTop(DWORD width, DWORD height, const WORD* buffer)
{
    return CreateFromY16(width, height, buffer, false);
}

bool CxImage::CreateFromY8TopToBottom(DWORD width, DWORD height, const BYTE* buffer)
{
    return CreateFromPacked(width, height, buffer, 8, true);
}

bool CxImage::CreateFromY8BottomToTop(DWORD width, DWORD height, const BYTE* buffer)
{
    return CreateFromPacked(width, height, buffer, 8, false);
}

// No channels are swapped on the way: the bytes land as they are, and the rest of this code treats
// 24-bit pixels as blue, green, red.
bool CxImage::CreateFromRGBTopToBottom(DWORD width, DWORD height, const BYTE* buffer)
{
    return CreateFromPacked(width, height, buffer, 24, true);
}

bool CxImage::CreateFromRGBBottomToTop(DWORD width, DWORD height, const BYTE* buffer)
{
    return CreateFromPacked(width, height, buffer, 24, false);
}

namespace {

// The first `bytes` bytes of a file; false when it cannot be opened or is shorter.
bool ReadExactly(const char* path, size_t bytes, std::vector<BYTE>& data)
{
    // No frame comes near this; a wrong size must not turn into a huge allocation.
    constexpr size_t kMaxBytes = size_t{1} << 32;
    CxIOFile file;
    // The size is checked before the file is opened and before the vector grows. A zero width or
    // height therefore fails here.
    if (!path || bytes == 0 || bytes > kMaxBytes || !file.Open(path, "rb"))
        return false;
    data.resize(bytes);
    // Reading in elements of one byte makes the result a byte count, so a short file is noticed.
    // Bytes beyond the requested size are ignored.
    return file.Read(data.data(), 1, bytes) == bytes;
}

} // namespace

// The first row in the file becomes the bottom row, the opposite of LoadY16Buffer.
bool CxImage::LoadY8Buffer(const char* path, DWORD width, DWORD height)
{
    std::vector<BYTE> data;
    if (!ReadExactly(path, static_cast<size_t>(width) * height, data)) {
        Destroy();
        return false;
    }
    return CreateFromY8BottomToTop(width, height, data.data());
}

bool CxImage::LoadY16Buffer(const char* path, DWORD width, DWORD height)
{
    const size_t samples = static_cast<size_t>(width) * height;
    std::vector<BYTE> data;
    if (!ReadExactly(path, samples * 2, data)) {
        Destroy();
        return false;
    }
    // Frame files hold little-endian samples.
    std::vector<WORD> frame(samples);
    // Joining the bytes by hand gives the same samples on any machine: 0x34, 0x12 becomes 0x1234,
    // of which the 8-bit image then keeps 0x12.
    for (size_t i = 0; i < samples; ++i)
        frame[i] = static_cast<WORD>(data[2 * i] | (data[2 * i + 1] << 8));
    return CreateFromY16TopToBottom(width, height, frame.data());
}

bool CxImage::Copy2(const CxImage& src, long x, long y)
{
    // Nothing is clipped: a source that would stick out is refused and the target stays untouched.
    // A source 100 wide fits a target 300 wide up to x = 200.
    if (!IsValid() || !src.IsValid() || src.m_bpp != m_bpp || x < 0 || y < 0 ||
        x + static_cast<long>(src.m_width) > static_cast<long>(m_width) ||
        y + static_cast<long>(src.m_height) > static_cast<long>(m_height))
        return false;
    if (&src == this)
        return true; // only fits at the origin, onto itself
    const size_t pixelBytes = m_bpp / 8;
    const size_t rowBytes = src.m_width * pixelBytes;
    // y counts from the bottom row, as GetBits does. For 8-bit images only the indices are copied,
    // so the target's palette decides how they look.
    for (DWORD r = 0; r < src.m_height; ++r)
        std::memcpy(GetBits(static_cast<DWORD>(y) + r) + x * pixelBytes, src.GetBits(r), rowBytes);
    return true;
}

bool CxImage::MakeHalf(const CxImage& src, bool average)
{
    CxImage out;
    // 24-bit halves keep their zeroed pixels; 8-bit ones are written in full below.
    const bool filled = src.IsValid() && src.m_bpp == 8;
    if (!src.IsValid() ||
        !(filled ? out.Allocate(src.m_width / 2, src.m_height / 2, src.m_bpp, src.m_type)
                 : out.Create(src.m_width / 2, src.m_height / 2, src.m_bpp, src.m_type))) {
        Destroy();
        return false;
    }
    if (src.m_bpp == 8) {
        out.SetGrayPalette();
        // Output row r draws on source rows 2r and 2r + 1. An odd last row or column is dropped: a
        // width of 5 gives 2 output pixels from columns 0 to 3.
        for (DWORD r = 0; r < out.m_height; ++r) {
            const BYTE* lower = src.GetBits(2 * r);
            const BYTE* upper = src.GetBits(2 * r + 1);
            BYTE* dst = out.GetBits(r);
            for (DWORD c = 0; c < out.m_width; ++c) {
                const DWORD s = 2 * c;
                // The sum is formed in int, so four bytes cannot overflow, and the shift rounds
                // down: 10, 11, 12 and 14 give 47 >> 2 = 11. Without averaging the result is the
                // lower left pixel, 10.
                dst[c] =
                    average ? static_cast<BYTE>((lower[s] + lower[s + 1] + upper[s] + upper[s + 1]) >> 2) : lower[s];
            }
        }
    }
    *this = std::move(out);
    return true;
}

bool CxImage::Half(const CxImage& src) { return MakeHalf(src, false); }

bool CxImage::Half2(const CxImage& src) { return MakeHalf(src, true); }

// Takes the strongest channel of the displayed colour, so an 8-bit pixel is read through its
// palette and not as a raw index.
BYTE CxImage::GetPixelGray2(long x, long y) const
{
    const RGBQUAD c = GetPixelColor(x, y);
    return std::max({c.rgbRed, c.rgbGreen, c.rgbBlue});
}

bool CxImage::Add3(DWORD width, DWORD height, const CxImage* a, const CxImage* b, const CxImage* c)
{
    CxImage out;
    if (!out.Allocate(width, height, 8)) {
        Destroy();
        return false;
    }
    // An unusable input counts as absent and adds nothing; with all three absent the result is
    // black. Sizes are not compared here, so what a smaller input yields outside its area is up to
    // GetPixelColor.
    const CxImage* inputs[] = {IsGrey8(a) ? a : nullptr, IsGrey8(b) ? b : nullptr, IsGrey8(c) ? c : nullptr};
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = out.GetBits(y);
        for (DWORD x = 0; x < width; ++x) {
            long sum = 0;
            for (const CxImage* in : inputs)
                if (in)
                    sum += in->GetPixelGray2(x, y);
            row[x] = Clip(sum);
        }
    }
    *this = std::move(out);
    return true;
}

bool CxImage::MakeMix(DWORD width, DWORD height, const CxImage* base, const CxImage* red, const CxImage* green,
                      const CxImage* blue, const CxImage* colour, long basePercent)
{
    CxImage out;
    if (!out.Allocate(width, height, 24)) {
        Destroy();
        return false;
    }
    // Unusable inputs are cleared before the weights are chosen, because the weights depend on
    // whether a base remains.
    if (!IsGrey8(base))
        base = nullptr;
    if (!IsGrey8(red))
        red = nullptr;
    if (!IsGrey8(green))
        green = nullptr;
    if (!IsGrey8(blue))
        blue = nullptr;
    if (colour && (!colour->IsValid() || colour->GetBpp() != 24))
        colour = nullptr;

    // A percentage from 0 to 100 splits the total: 30 gives the base 30 and the channels 70, or 0
    // and 100 without a base. Any other value, such as -1, adds both at full strength and leaves
    // the excess to Clip.
    long baseWeight = 100;
    long channelWeight = 100;
    if (basePercent >= 0 && basePercent <= 100) {
        baseWeight = base ? basePercent : 0;
        channelWeight = 100 - baseWeight;
    }
    // Each term is rounded down on its own before the terms are added: 101 at weight 30 gives 30.
    const auto term = [](const CxImage* in, long x, long y, long weight) {
        return in ? in->GetPixelGray2(x, y) * weight / 100 : 0L;
    };
    for (DWORD y = 0; y < height; ++y) {
        BYTE* p = out.GetBits(y);
        for (DWORD x = 0; x < width; ++x, p += 3) {
            const long b0 = term(base, x, y, baseWeight);
            long r = b0 + term(red, x, y, channelWeight);
            long g = b0 + term(green, x, y, channelWeight);
            long b = b0 + term(blue, x, y, channelWeight);
            if (colour) {
                const RGBQUAD c = colour->GetPixelColor(x, y);
                r += c.rgbRed * channelWeight / 100;
                g += c.rgbGreen * channelWeight / 100;
                b += c.rgbBlue * channelWeight / 100;
            }
            // Pixels are stored blue, green, red. With base 200, red 100 and 30 percent, the base
            // gives 60 to each channel and red adds 70, so the bytes are 60, 60, 130.
            p[0] = Clip(b);
            p[1] = Clip(g);
            p[2] = Clip(r);
        }
    }
    *this = std::move(out);
    return true;
}

bool CxImage::Mix3(DWORD width, DWORD height, const CxImage* base, const CxImage* red, const CxImage* green,
                   const CxImage* blue, long basePercent)
{
    return MakeMix(width, height, base, red, green, blue, nullptr, basePercent);
}

bool CxImage::Mix4(DWORD width, DWORD height, const CxImage* base, const CxImage* red, const CxImage* green,
                   const CxImage* blue, const CxImage* colour, long basePercent)
{
    return MakeMix(width, height, base, red, green, blue, colour, basePercent);
}
