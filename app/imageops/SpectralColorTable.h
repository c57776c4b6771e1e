// The colours of the visible wavelengths, 380 to 780 nm in 1-nm steps, from the CIE 1931 2-degree
// colour matching functions through a colour system. The program builds one at start-up.
#pragma once

#include "ColorUtil.h"

#include <array>

class SpectralColorTable {
public:
    static constexpr int kFirstNm = 380;
    static constexpr int kLastNm = 780;
    static constexpr int kSamples = kLastNm - kFirstNm + 1;
    static constexpr int kFlagCount = 41;

    // Interpolates the tabulated functions to 1 nm, converts and scales them (see the .cpp).
    explicit SpectralColorTable(const ColorSystem& system = kRec709System);

    const ColorSystem& m_system;
    int m_applyGamma = 1;
    int m_tableStepNm = 5; // spacing of the tabulated matching functions
    int m_sampleStepNm = 1; // spacing of the samples built from them
    double m_scale = 1.0; // largest component of all samples / 255
    std::array<std::array<double, 3>, kSamples> m_rgb{}; // red, green, blue before scaling
    std::array<COLORREF, kSamples> m_colors{}; // scaled to the brightest component of the table
    std::array<int, kFlagCount> m_flags{};
    std::array<COLORREF, kSamples> m_fullValueColors{}; // same hue and saturation at value 240
};

// The colour matching functions x, y, z every 5 nm from 380 to 780 nm, rounded to four decimals.
const std::array<std::array<double, 3>, 81>& CieColorMatchingTable();

extern const SpectralColorTable g_spectralColorTable;
