// One plane of a Z-stack: its focus position and whether its frame saturated.
#pragma once

#include <cstdint>

class CZStackEntry {
public:
    CZStackEntry() = default;
    explicit CZStackEntry(std::int32_t z) : zstack(z) { }
    virtual ~CZStackEntry() = default;
    CZStackEntry(const CZStackEntry&) = default;
    CZStackEntry& operator=(const CZStackEntry&) = default;
    bool operator==(const CZStackEntry& o) const { return zstack == o.zstack && saturation == o.saturation; }

    std::int32_t zstack = 0;
    std::int32_t saturation = 0;
};
