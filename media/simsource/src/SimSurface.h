// The simulated source's picture, apart from the graph: a 24-bit bottom-up surface of the
// negotiated size, drawn black with the centred white caption, and copied into samples.
#pragma once

#include "win/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// "Simulation Live %dx%d : #%d"
std::string SimulationCaption(LONG width, LONG height, int frameNumber);

class SimSurface {
public:
    // A cleared surface of the size; a size below one pixel leaves no surface.
    void Recreate(LONG width, LONG height);
    bool Exists() const { return !m_bits.empty(); }
    LONG Width() const { return m_width; }
    LONG Height() const { return m_height; }
    // Rows of the surface are padded to four bytes, as a device-independent section's are.
    std::size_t Stride() const { return m_stride; }
    const std::vector<BYTE>& Bits() const { return m_bits; }

    // Black, with `text` in white on one line, centred both ways and clipped to the picture.
    void Draw(std::string_view text);
    // Copies the rows in memory order, width x 3 bytes each without the surface's padding, as many
    // whole rows as `size` holds; returns the bytes written.
    std::size_t CopyRows(BYTE* dst, std::size_t size) const;

private:
    void PutWhite(LONG x, LONG yFromTop);

    LONG m_width = 0;
    LONG m_height = 0;
    std::size_t m_stride = 0;
    std::vector<BYTE> m_bits;
};
