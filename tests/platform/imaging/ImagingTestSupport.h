// Small helpers shared by the image tests.
#pragma once

#include "imaging/CxImage.h"

#include <ostream>
#include <vector>

// Colours compare by their components; the reserved byte does not count.
inline bool operator==(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

inline void PrintTo(const RGBQUAD& c, std::ostream* os)
{
    *os << "rgb(" << int{c.rgbRed} << ", " << int{c.rgbGreen} << ", " << int{c.rgbBlue} << ")";
}

namespace imagingtest {

// Grey values of an 8-bit image, listed from the top row down.
inline std::vector<std::vector<int>> GreyRowsFromTop(const CxImage& image)
{
    std::vector<std::vector<int>> rows;
    for (long y = static_cast<long>(image.GetHeight()) - 1; y >= 0; --y) {
        std::vector<int>& row = rows.emplace_back();
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x)
            row.push_back(image.GetPixelIndex(x, y));
    }
    return rows;
}

} // namespace imagingtest
