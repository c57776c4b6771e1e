// One block of the time-lapse schedule: its rounds, their interval and its state.
#pragma once

#include <cstdint>

class CTimeLapseSetting {
public:
    virtual ~CTimeLapseSetting() = default;
    bool operator==(const CTimeLapseSetting&) const = default;

    void Reset() { interval = rounds = streamTime = roundState = 0; }
    std::int32_t GetDuration(bool firstBlock) const { return (firstBlock ? rounds - 1 : rounds) * interval; }

    std::int32_t interval = 0;
    std::int32_t rounds = 0;
    std::int32_t streamTime = 0;
    std::int32_t roundState = 0;
};
