// One value of the viewer's ratio series: the two channel means and their ratio.
#pragma once

#include <cstdint>

class CRatioValue {
public:
    virtual ~CRatioValue() = default;
    bool operator==(const CRatioValue&) const = default;

    std::uint16_t fl1Mean = 0;
    std::uint16_t fl2Mean = 0;
    double ratio = 0;
};
