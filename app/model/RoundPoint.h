// One point of a captured round: where it was, and its images by objective and channel.
#pragma once

#include "RecordArray.h"
#include "RoundImage.h"

#include "win/WinTypes.h"

#include <cstdint>

class CRoundPoint {
public:
    virtual ~CRoundPoint() = default;
    CRoundPoint() = default;
    CRoundPoint(const CRoundPoint&) = default;
    CRoundPoint& operator=(const CRoundPoint&) = default;
    CRoundPoint(CRoundPoint&&) noexcept = default;
    CRoundPoint& operator=(CRoundPoint&&) noexcept = default;
    bool operator==(const CRoundPoint&) const = default;

    void Reset() { *this = CRoundPoint(); }
    // First image of the objective (and channel unless -1); null when there is none.
    CRoundImage* FindImage(int objective, int channel);
    const CRoundImage* FindImage(int objective, int channel) const;

    BYTE pointExec = 1;
    std::int32_t pointX = 0;
    std::int32_t pointY = 0;
    std::int32_t pointZ = 0;
    std::int32_t pointDish = 0;
    CRecordArray<CRoundImage> images;
};

using CRoundPointArray = CRecordArray<CRoundPoint>;
