#include "RatioScale.h"

#include <cmath>
#include <cstdio>

std::array<std::string, 5> RatioScaleLabels(double ratioMax, double ratioMin)
{
    const double hi = std::log10(ratioMax);
    const double lo = std::log10(ratioMin);
    std::array<std::string, 5> labels;
    for (int i = 0; i < 5; ++i) {
        // The ends are the settings themselves, not a round trip through the logarithm.
        const double value = i == 0 ? ratioMax : i == 4 ? ratioMin : std::pow(10.0, ((4 - i) * hi + i * lo) / 4.0);
        char text[64];
        std::snprintf(text, sizeof(text), "%.2lf", value);
        labels[static_cast<size_t>(i)] = text;
    }
    return labels;
}
