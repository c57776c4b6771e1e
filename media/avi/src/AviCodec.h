// Drives one installed video compressor frame by frame for the movie writer.
#pragma once

#include "vfw/Vfw.h"

#include <string_view>
#include <vector>

// The fraction closest to `value` whose terms fit 32 bits.
void RateToFraction(double value, DWORD* numerator, DWORD* denominator);

class CAviCodec {
public:
    CAviCodec() = default;
    ~CAviCodec();
    CAviCodec(const CAviCodec&) = delete;
    CAviCodec& operator=(const CAviCodec&) = delete;

    // 0 when the list of candidates could be built (matched or not), -1 when memory ran out.
    LONG FindCompressor(const BITMAPINFOHEADER* input, std::string_view name);
    bool Found() const { return handler_ != 0; }
    // Opens the compressor found and negotiates the output format (of the size the compressor
    // asks for) into `outputFormat`.
    bool Open(const BYTE* inputFormat, DWORD formatSize, std::vector<BYTE>& outputFormat);
    bool Begin(DWORD rate, DWORD scale, DWORD frameCount);
    bool CompressFrame(const BYTE* bits, BYTE* out, bool* keyFrame, DWORD* size);
    void End();

    DWORD Handler() const { return handler_; }
    DWORD Quality() const { return quality_; }
    // Largest compressed frame the compressor may produce.
    DWORD MaxFrameSize() const { return maxFrameSize_; }

private:
    BITMAPINFOHEADER* InputFormat() { return reinterpret_cast<BITMAPINFOHEADER*>(input_.data()); }
    BITMAPINFOHEADER* OutputFormat() { return reinterpret_cast<BITMAPINFOHEADER*>(output_.data()); }

    HIC hic_ = nullptr;
    DWORD type_ = 0;
    DWORD handler_ = 0;
    std::vector<BYTE> input_;
    std::vector<BYTE> output_;
    DWORD quality_ = ICQUALITY_HIGH;
    DWORD flags_ = 0;
    bool begun_ = false;
    DWORD maxFrameSize_ = 0;
    LONG frameNum_ = 0;
    std::vector<BYTE> state_;
    std::vector<BYTE> prev_;
};
