// One captured round of a run: its times, flags and one entry per point.
#pragma once

#include "RecordArray.h"
#include "RoundPoint.h"

#include <cstdint>

class CRoundInfo {
public:
    virtual ~CRoundInfo() = default;
    CRoundInfo() = default;
    CRoundInfo(const CRoundInfo&) = default;
    CRoundInfo& operator=(const CRoundInfo&) = default;
    CRoundInfo(CRoundInfo&&) noexcept = default;
    CRoundInfo& operator=(CRoundInfo&&) noexcept = default;
    bool operator==(const CRoundInfo&) const = default;

    void Reset() { *this = CRoundInfo(); }

    std::int32_t roundSkip = 0;
    std::int32_t streamBlock = 0;
    std::int32_t roundStartTime = 0;
    std::int32_t roundScheduleTime = 0;
    CRecordArray<CRoundPoint> points;
};

using CRoundInfoArray = CRecordArray<CRoundInfo>;
