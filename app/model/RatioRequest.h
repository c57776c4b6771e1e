// What the viewer's ratio series is computed for, and how far it has got.
#pragma once

#include "ObROI.h"

#include <cstdint>

class CRatioRequest {
public:
    virtual ~CRatioRequest() = default;
    bool operator==(const CRatioRequest&) const = default;

    void Reset() { *this = CRatioRequest(); }
    // A request equal to the last completed one in these fields resumes at its roundsDone.
    bool SameSeries(const CRatioRequest& o) const
    {
        return point == o.point && objective == o.objective && zPlane == o.zPlane && roi == o.roi &&
            channels == o.channels && roiRect == o.roiRect;
    }

    std::int32_t point = 0;
    std::int32_t objective = 0;
    std::int32_t zPlane = -1;
    std::int32_t roi = 0;
    std::int32_t channels = 2;
    std::int32_t roundsDone = 0;
    CObROI roiRect;
};
