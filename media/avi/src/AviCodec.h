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
    bool Found() const { return m_handler != 0; }
    // Opens the compressor found and negotiates the output format (of the size the compressor
    // asks for) into `outputFormat`.
    bool Open(const BYTE* inputFormat, DWORD formatSize, std::vector<BYTE>& outputFormat);
    bool Begin(DWORD rate, DWORD scale, DWORD frameCount);
    bool CompressFrame(const BYTE* bits, BYTE* out, bool* keyFrame, DWORD* size);
    void End();

    DWORD Handler() const { return m_handler; }
    DWORD Quality() const { return m_quality; }
    // Largest compressed frame the compressor may produce.
    DWORD MaxFrameSize() const { return m_maxFrameSize; }

private:
    BITMAPINFOHEADER* InputFormat() { return reinterpret_cast<BITMAPINFOHEADER*>(m_input.data()); }
    BITMAPINFOHEADER* OutputFormat() { return reinterpret_cast<BITMAPINFOHEADER*>(m_output.data()); }

    HIC m_hic = nullptr;
    DWORD m_type = 0;
    DWORD m_handler = 0;
    std::vector<BYTE> m_input;
    std::vector<BYTE> m_output;
    DWORD m_quality = ICQUALITY_HIGH;
    DWORD m_flags = 0;
    bool m_begun = false;
    DWORD m_maxFrameSize = 0;
    LONG m_frameNum = 0;
    std::vector<BYTE> m_state;
    std::vector<BYTE> m_prev;
};
