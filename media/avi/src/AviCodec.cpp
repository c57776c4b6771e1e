/*
 * Picks an installed Video for Windows compressor by name and runs it over a movie's frames. The
 * calls build on each other: FindCompressor leaves the codes that Open needs, Open fixes the input
 * and output formats, Begin starts the compressor, CompressFrame runs once per frame, and End
 * closes the handle, so the next movie starts again at Open. For compressors that need the
 * previous picture, a buffer of decompressed pixels is carried from frame to frame. RateToFraction
 * stands apart and turns a decimal rate into two integers.
 */
#include "AviCodec.h"

#include "win/Debug.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...)
{
    // Longer messages are cut to 511 characters; vsnprintf still terminates them.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugString(text);
}

// Stops at the terminator or at capacity, so an unterminated array is not overrun. Characters
// outside ASCII become '?', which means that names differing only in those compare equal.
std::string NarrowName(const WCHAR* s, std::size_t capacity)
{
    std::string out;
    for (std::size_t i = 0; i < capacity && s[i]; ++i)
        out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

} // namespace

void RateToFraction(double value, DWORD* numerator, DWORD* denominator)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    if (value <= 0.0 || std::isnan(value)) {
        *numerator = 0;
        *denominator = 1;
        return;
    }
    // frexp's mantissa is at least 0.5, so an exponent of 33 means 2^32 or more, which is clamped
    // to the largest numerator.
    if (exponent >= 33) {
        *numerator = 0xFFFFFFFFu;
        *denominator = 1;
        return;
    }
    // Below 2^-32 even 1 over the largest denominator is too big, so the result is 0/1.
    if (exponent < -31) {
        *numerator = 0;
        *denominator = 1;
        return;
    }
    // Values under 0.5 are inverted and the outputs swapped: 0.04 becomes 25, giving 25/1 and so
    // 1/25. The inverse is above 2, so this recurses only once.
    if (exponent < 0) {
        RateToFraction(1.0 / value, denominator, numerator);
        return;
    }
    // Continued fractions, keeping the closest convergent or semiconvergent that fits 32 bits.
    constexpr double kMax = 4294967295.0;
    // p1/q1 is the latest convergent and p0/q0 the one before; each step combines the two.
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = value;
    double bestP = std::floor(value), bestQ = 1;
    for (int i = 0; i < 64; ++i) {
        const double a = std::floor(x);
        const double p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (p2 > kMax || q2 > kMax) {
            // The largest semiconvergent that fits, when it is closer than the last convergent.
            double t = std::floor(std::min((kMax - p0) / p1, q1 > 0 ? (kMax - q0) / q1 : a));
            // t is the largest multiplier that keeps both terms within 32 bits. The result
            // replaces the last convergent only if it lies closer to the value.
            if (t > 0) {
                const double ps = t * p1 + p0, qs = t * q1 + q0;
                if (std::fabs(value - ps / qs) < std::fabs(value - bestP / bestQ)) {
                    bestP = ps;
                    bestQ = qs;
                }
            }
            break;
        }
        bestP = p2;
        bestQ = q2;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double frac = x - a;
        // A remainder this small is rounding noise; going on would divide by almost nothing or by
        // zero.
        if (frac < 1e-12)
            break;
        x = 1.0 / frac;
    }
    *numerator = static_cast<DWORD>(bestP);
    *denominator = static_cast<DWORD>(bestQ);
}

CAviCodec::~CAviCodec()
{
    // End closes the handle only after a successful Begin; one that was merely opened is closed
    // below.
    End();
    if (m_hic)
        ICClose(m_hic);
}

// Clearing the codes first makes Found false when no name matches, even after an earlier success.
// A null input accepts compressors for any format.
LONG CAviCodec::FindCompressor(const BITMAPINFOHEADER* input, std::string_view name)
{
    m_type = 0;
    m_handler = 0;
    std::vector<ICINFO> candidates;
    for (DWORD i = 0;; ++i) {
        ICINFO listed{};
        if (!ICInfo(ICTYPE_VIDEO, i, &listed))
            break;
        // The compressor has to be open to report its full names and to be asked about the input
        // format.
        HIC hic = ICOpen(listed.fccType, listed.fccHandler, ICMODE_COMPRESS);
        if (!hic)
            continue;
        ICINFO info{};
        ICGetInfo(hic, &info, sizeof info);
        if (!input || ICCompressQuery(hic, input, nullptr) == ICERR_OK) {
            info.fccHandler = listed.fccHandler; // the enumeration's code is the one to open by
            info.fccType = listed.fccType;
            try {
                if (candidates.size() == candidates.capacity())
                    candidates.reserve(candidates.size() + 8);
                candidates.push_back(info);
            } catch (const std::bad_alloc&) {
                // Closes the handle before leaving early, as the normal path does at the end of
                // the loop.
                ICClose(hic);
                return -1;
            }
        }
        ICClose(hic);
    }
    // The comparison is exact and case-sensitive, and the first match in enumeration order wins.
    for (const ICINFO& c : candidates)
        if (NarrowName(c.szName, std::size(c.szName)) == name) {
            m_type = c.fccType;
            m_handler = c.fccHandler;
            break;
        }
    return 0;
}

bool CAviCodec::Open(const BYTE* inputFormat, DWORD formatSize, std::vector<BYTE>& outputFormat)
{
    // The size check matters because the copied bytes are later read as a BITMAPINFOHEADER.
    if (!m_handler || !inputFormat || formatSize < sizeof(BITMAPINFOHEADER))
        return false;
    m_input.assign(inputFormat, inputFormat + formatSize);
    // Begin sets the quality to 0 for compressors without a quality setting, so each Open starts
    // from the high value again.
    m_quality = ICQUALITY_HIGH;
    m_hic = ICOpen(m_type, m_handler, ICMODE_COMPRESS);
    if (!m_hic)
        return false;
    if (ICCompressQuery(m_hic, InputFormat(), nullptr) != ICERR_OK)
        return false;
    const LRESULT size = ICCompressGetFormatSize(m_hic, InputFormat());
    // Also catches negative error codes, which must not become an allocation size.
    if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)))
        return false;
    m_output.assign(static_cast<std::size_t>(size), 0);
    if (ICCompressGetFormat(m_hic, InputFormat(), OutputFormat()) != ICERR_OK)
        return false;
    outputFormat = m_output;
    return true;
}

bool CAviCodec::Begin(DWORD rate, DWORD scale, DWORD frameCount)
{
    if (!m_hic)
        return false;
    ICINFO info{};
    ICGetInfo(m_hic, &info, sizeof info);
    Trace(" ++ Compressor %s \n", NarrowName(info.szDescription, std::size(info.szDescription)).c_str());
    m_flags = info.dwFlags;
    // A temporal compressor without the fast flag needs the previous decoded picture passed in. A
    // filled m_prev is also what switches on the decompression steps later.
    if ((m_flags & VIDCF_TEMPORAL) && !(m_flags & VIDCF_FASTTEMPORALC)) {
        // Uncompressed formats may leave biSizeImage at 0, so the size is then worked out from the
        // dimensions.
        const DWORD imageSize = InputFormat()->biSizeImage ? InputFormat()->biSizeImage : DibImageSize(*InputFormat());
        try {
            m_prev.assign(imageSize, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        Trace(" ++ alloc pre buffer %ld \n", static_cast<long>(imageSize));
    }
    if (!(m_flags & VIDCF_QUALITY))
        m_quality = 0;
    const LRESULT maxSize = ICCompressGetSize(m_hic, InputFormat(), OutputFormat());
    if (maxSize <= 0)
        return false; // without the largest frame size no output buffer can be sized
    m_maxFrameSize = static_cast<DWORD>(maxSize);
    const LRESULT stateSize = ICGetStateSize(m_hic);
    if (stateSize > 0) {
        // The saved state is kept until End, which hands it back to the compressor before closing.
        m_state.assign(static_cast<std::size_t>(stateSize), 0);
        if (ICGetState(m_hic, m_state.data(), static_cast<DWORD>(m_state.size())) > 0)
            ICSetState(m_hic, m_state.data(), static_cast<DWORD>(m_state.size()));
    }
    ICCOMPRESSFRAMES frames{};
    frames.lpbiOutput = OutputFormat();
    frames.lpbiInput = InputFormat();
    frames.lStartFrame = 0;
    frames.lFrameCount = static_cast<LONG>(frameCount);
    frames.lQuality = static_cast<LONG>(m_quality);
    // No key-frame rate or data rate is ever set: the compressor chooses both.
    frames.lDataRate = 0;
    frames.lKeyRate = 0;
    // Rate divided by scale is frames per second: 30000 and 1001 give about 29.97.
    frames.dwRate = rate;
    frames.dwScale = scale;
    // Sent before compression starts; the result is ignored, so a compressor that does not handle
    // the message is still used.
    ICSendFramesInfo(m_hic, &frames);
    if (ICCompressBegin(m_hic, InputFormat(), OutputFormat()) != ICERR_OK) {
        Trace(" ++ ICCompressBegin faled \n");
        return false;
    }
    Trace(" ++ ICCompressBegin ok \n");
    if (!m_prev.empty()) {
        if (ICDecompressBegin(m_hic, OutputFormat(), InputFormat()) != ICERR_OK) {
            // m_begun is still false here, so End would not stop the compression already started.
            ICCompressEnd(m_hic);
            Trace(" ++ ICDecompressBegin faled \n");
            return false;
        }
        Trace(" ++ ICDecompressBegin ok \n");
    }
    m_begun = true;
    m_frameNum = 0;
    return true;
}

// out must hold MaxFrameSize bytes. size and keyFrame are written only on success.
bool CAviCodec::CompressFrame(const BYTE* bits, BYTE* out, bool* keyFrame, DWORD* size)
{
    if (!m_begun)
        return false;
    // Only the first frame asks for a key frame; the compressor places the others.
    const bool requestKey = m_frameNum == 0;
    const DWORD flagsIn = requestKey ? ICCOMPRESS_KEYFRAME : 0;
    DWORD flagsOut = 0, ckid = 0;
    const DWORD sizeBefore = OutputFormat()->biSizeImage;
    // The first frame has no predecessor, so the buffer is not offered even when it exists.
    const bool withPrev = !requestKey && !m_prev.empty();
    Trace(" ++ ICCompress start dwFlagsIn = %ld , dwFlagsOut = %ld \n", static_cast<long>(flagsIn),
          static_cast<long>(flagsOut));
    const LRESULT rc = ICCompress(m_hic, flagsIn, OutputFormat(), out, InputFormat(), const_cast<BYTE*>(bits), &ckid,
                                  &flagsOut, m_frameNum, m_frameNum == 0 ? 0xFFFFFF : 0, m_quality,
                                  withPrev ? InputFormat() : nullptr, withPrev ? m_prev.data() : nullptr);
    const DWORD compressed = OutputFormat()->biSizeImage;
    // The compressor reports the frame's size through this field; putting the old value back keeps
    // the negotiated format unchanged for the next call.
    OutputFormat()->biSizeImage = sizeBefore;
    if (rc != ICERR_OK) {
        Trace(" ++ ICCompress faled \n");
        return false;
    }
    Trace(" ++ ICCompress end  dwFlagsIn = %ld , dwFlagsOut = %ld , byte =%ld \n", static_cast<long>(flagsIn),
          static_cast<long>(flagsOut), static_cast<long>(compressed));
    const bool key = (flagsOut & AVIIF_KEYFRAME) != 0;
    if (!m_prev.empty()) {
        Trace(" ++ ICDecompress  start \n");
        // Decodes the frame just made, so the next one is compared with the picture a player will
        // show rather than with the source pixels.
        if (ICDecompress(m_hic, key ? 0 : ICDECOMPRESS_NOTKEYFRAME, OutputFormat(), out, InputFormat(),
                         m_prev.data()) != ICERR_OK)
            return false;
        Trace(" ++ ICDecompress  end \n");
    }
    // Advances only on success, so a failed first frame asks for a key frame again if retried.
    ++m_frameNum;
    *size = compressed;
    *keyFrame = key;
    return true;
}

// Does nothing unless Begin succeeded, so repeated calls and the destructor's call are harmless.
// Decompression and compression stop before the state is restored.
void CAviCodec::End()
{
    if (!m_begun) {
        return;
    }
    if (!m_prev.empty())
        ICDecompressEnd(m_hic);
    ICCompressEnd(m_hic);
    m_begun = false;
    if (!m_state.empty())
        ICSetState(m_hic, m_state.data(), static_cast<DWORD>(m_state.size()));
    ICClose(m_hic);
    // Keeps the destructor from closing the handle a second time and makes Begin fail until the
    // next Open.
    m_hic = nullptr;
}
