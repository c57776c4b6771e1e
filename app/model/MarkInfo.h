// Small run records: user marks, stimulation events, incubation temperature samples and the
// ratio series of the viewer.
#pragma once

#include "ObCondition.h"

#include <cstdint>
#include <string>

class CMarkInfo
{
public:
    virtual ~CMarkInfo() = default;
    bool operator==(const CMarkInfo&) const = default;

    std::int32_t round = 0;
    std::string comment;
};

class CStimulationInfo
{
public:
    CStimulationInfo();
    virtual ~CStimulationInfo() = default;
    CStimulationInfo(const CStimulationInfo&) = default;
    CStimulationInfo& operator=(const CStimulationInfo&) = default;
    bool operator==(const CStimulationInfo&) const = default;

    std::int64_t time;
    std::string comment;
};

// Sample i of a document was taken i minutes after its timeLoggingStart; tenths of a degree.
class CTemperatureSample
{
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

class CRatioValue
{
public:
    virtual ~CRatioValue() = default;
    bool operator==(const CRatioValue&) const = default;

    std::uint16_t fl1Mean = 0;
    std::uint16_t fl2Mean = 0;
    double ratio = 0;
};

class CRatioRequest
{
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
