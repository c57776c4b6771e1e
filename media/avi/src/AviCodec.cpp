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
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugString(text);
}

std::string NarrowName(const WCHAR* s, std::size_t capacity)
{
    std::string out;
    for (std::size_t i = 0; i < capacity && s[i]; ++i) out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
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
    if (exponent >= 33) {
        *numerator = 0xFFFFFFFFu;
        *denominator = 1;
        return;
    }
    if (exponent < -31) {
        *numerator = 0;
        *denominator = 1;
        return;
    }
    if (exponent < 0) {
        RateToFraction(1.0 / value, denominator, numerator);
        return;
    }
    // Continued fractions, keeping the closest convergent or semiconvergent that fits 32 bits.
    constexpr double kMax = 4294967295.0;
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = value;
    double bestP = std::floor(value), bestQ = 1;
    for (int i = 0; i < 64; ++i) {
        const double a = std::floor(x);
        const double p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (p2 > kMax || q2 > kMax) {
            // The largest semiconvergent that fits, when it is closer than the last convergent.
            double t = std::floor(std::min((kMax - p0) / p1, q1 > 0 ? (kMax - q0) / q1 : a));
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
        if (frac < 1e-12) break;
        x = 1.0 / frac;
    }
    *numerator = static_cast<DWORD>(bestP);
    *denominator = static_cast<DWORD>(bestQ);
}

CAviCodec::~CAviCodec()
{
    End();
    if (hic_) ICClose(hic_);
}

LONG CAviCodec::FindCompressor(const BITMAPINFOHEADER* input, std::string_view name)
{
    type_ = 0;
    handler_ = 0;
    std::vector<ICINFO> candidates;
    for (DWORD i = 0;; ++i) {
        ICINFO listed{};
        if (!ICInfo(ICTYPE_VIDEO, i, &listed)) break;
        HIC hic = ICOpen(listed.fccType, listed.fccHandler, ICMODE_COMPRESS);
        if (!hic) continue;
        ICINFO info{};
        ICGetInfo(hic, &info, sizeof info);
        if (!input || ICCompressQuery(hic, input, nullptr) == ICERR_OK) {
            info.fccHandler = listed.fccHandler; // the enumeration's code is the one to open by
            info.fccType = listed.fccType;
            try {
                if (candidates.size() == candidates.capacity()) candidates.reserve(candidates.size() + 8);
                candidates.push_back(info);
            } catch (const std::bad_alloc&) {
                ICClose(hic);
                return -1;
            }
        }
        ICClose(hic);
    }
    for (const ICINFO& c : candidates)
        if (NarrowName(c.szName, std::size(c.szName)) == name) {
            type_ = c.fccType;
            handler_ = c.fccHandler;
            break;
        }
    return 0;
}

bool CAviCodec::Open(const BYTE* inputFormat, DWORD formatSize, std::vector<BYTE>& outputFormat)
{
    if (!handler_ || !inputFormat || formatSize < sizeof(BITMAPINFOHEADER)) return false;
    input_.assign(inputFormat, inputFormat + formatSize);
    quality_ = ICQUALITY_HIGH;
    hic_ = ICOpen(type_, handler_, ICMODE_COMPRESS);
    if (!hic_) return false;
    if (ICCompressQuery(hic_, InputFormat(), nullptr) != ICERR_OK) return false;
    const LRESULT size = ICCompressGetFormatSize(hic_, InputFormat());
    if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER))) return false;
    output_.assign(static_cast<std::size_t>(size), 0);
    if (ICCompressGetFormat(hic_, InputFormat(), OutputFormat()) != ICERR_OK) return false;
    outputFormat = output_;
    return true;
}

bool CAviCodec::Begin(DWORD rate, DWORD scale, DWORD frameCount)
{
    if (!hic_) return false;
    ICINFO info{};
    ICGetInfo(hic_, &info, sizeof info);
    Trace(" ++ Compressor %s \n", NarrowName(info.szDescription, std::size(info.szDescription)).c_str());
    flags_ = info.dwFlags;
    if ((flags_ & VIDCF_TEMPORAL) && !(flags_ & VIDCF_FASTTEMPORALC)) {
        const DWORD imageSize = InputFormat()->biSizeImage ? InputFormat()->biSizeImage : DibImageSize(*InputFormat());
        try {
            prev_.assign(imageSize, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        Trace(" ++ alloc pre buffer %ld \n", static_cast<long>(imageSize));
    }
    if (!(flags_ & VIDCF_QUALITY)) quality_ = 0;
    const LRESULT maxSize = ICCompressGetSize(hic_, InputFormat(), OutputFormat());
    if (maxSize <= 0) return false; // without the largest frame size no output buffer can be sized
    maxFrameSize_ = static_cast<DWORD>(maxSize);
    const LRESULT stateSize = ICGetStateSize(hic_);
    if (stateSize > 0) {
        state_.assign(static_cast<std::size_t>(stateSize), 0);
        if (ICGetState(hic_, state_.data(), static_cast<DWORD>(state_.size())) > 0)
            ICSetState(hic_, state_.data(), static_cast<DWORD>(state_.size()));
    }
    ICCOMPRESSFRAMES frames{};
    frames.lpbiOutput = OutputFormat();
    frames.lpbiInput = InputFormat();
    frames.lStartFrame = 0;
    frames.lFrameCount = static_cast<LONG>(frameCount);
    frames.lQuality = static_cast<LONG>(quality_);
    // No key-frame rate or data rate is ever set: the compressor chooses both.
    frames.lDataRate = 0;
    frames.lKeyRate = 0;
    frames.dwRate = rate;
    frames.dwScale = scale;
    ICSendFramesInfo(hic_, &frames);
    if (ICCompressBegin(hic_, InputFormat(), OutputFormat()) != ICERR_OK) {
        Trace(" ++ ICCompressBegin faled \n");
        return false;
    }
    Trace(" ++ ICCompressBegin ok \n");
    if (!prev_.empty()) {
        if (ICDecompressBegin(hic_, OutputFormat(), InputFormat()) != ICERR_OK) {
            ICCompressEnd(hic_);
            Trace(" ++ ICDecompressBegin faled \n");
            return false;
        }
        Trace(" ++ ICDecompressBegin ok \n");
    }
    begun_ = true;
    frameNum_ = 0;
    return true;
}

bool CAviCodec::CompressFrame(const BYTE* bits, BYTE* out, bool* keyFrame, DWORD* size)
{
    if (!begun_) return false;
    // Only the first frame asks for a key frame; the compressor places the others.
    const bool requestKey = frameNum_ == 0;
    const DWORD flagsIn = requestKey ? ICCOMPRESS_KEYFRAME : 0;
    DWORD flagsOut = 0, ckid = 0;
    const DWORD sizeBefore = OutputFormat()->biSizeImage;
    const bool withPrev = !requestKey && !prev_.empty();
    Trace(" ++ ICCompress start dwFlagsIn = %ld , dwFlagsOut = %ld \n", static_cast<long>(flagsIn),
          static_cast<long>(flagsOut));
    const LRESULT rc = ICCompress(hic_, flagsIn, OutputFormat(), out, InputFormat(), const_cast<BYTE*>(bits), &ckid,
                                  &flagsOut, frameNum_, frameNum_ == 0 ? 0xFFFFFF : 0, quality_,
                                  withPrev ? InputFormat() : nullptr, withPrev ? prev_.data() : nullptr);
    const DWORD compressed = OutputFormat()->biSizeImage;
    OutputFormat()->biSizeImage = sizeBefore;
    if (rc != ICERR_OK) {
        Trace(" ++ ICCompress faled \n");
        return false;
    }
    Trace(" ++ ICCompress end  dwFlagsIn = %ld , dwFlagsOut = %ld , byte =%ld \n", static_cast<long>(flagsIn),
          static_cast<long>(flagsOut), static_cast<long>(compressed));
    const bool key = (flagsOut & AVIIF_KEYFRAME) != 0;
    if (!prev_.empty()) {
        Trace(" ++ ICDecompress  start \n");
        if (ICDecompress(hic_, key ? 0 : ICDECOMPRESS_NOTKEYFRAME, OutputFormat(), out, InputFormat(), prev_.data()) !=
            ICERR_OK)
            return false;
        Trace(" ++ ICDecompress  end \n");
    }
    ++frameNum_;
    *size = compressed;
    *keyFrame = key;
    return true;
}

void CAviCodec::End()
{
    if (!begun_) {
        return;
    }
    if (!prev_.empty()) ICDecompressEnd(hic_);
    ICCompressEnd(hic_);
    begun_ = false;
    if (!state_.empty()) ICSetState(hic_, state_.data(), static_cast<DWORD>(state_.size()));
    ICClose(hic_);
    hic_ = nullptr;
}
