// One incubation temperature sample. Sample i of a document was taken i minutes after its
// timeLoggingStart; tenths of a degree.
#pragma once

#include <cstdint>

class CTemperatureSample {
public:
    virtual ~CTemperatureSample() = default;
    bool operator==(const CTemperatureSample&) const = default;

    std::int32_t chamberA = 0;
    std::int32_t water = 0;
    std::int32_t outside = 0;
    std::int32_t chamberB = 0;
    std::int32_t stable = 0;
    std::int32_t timelapse = 0;
};
