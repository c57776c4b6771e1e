// What a run captures: rounds, one entry per point, one image record per objective and channel.
#pragma once

#include "ObCondition.h"
#include "RecordArray.h"

#include "win/WinTypes.h"

#include <cstdint>
#include <string>

class CRoundImage
{
public:
    CRoundImage();
    virtual ~CRoundImage() = default;
    CRoundImage(const CRoundImage&) = default;
    CRoundImage& operator=(const CRoundImage&) = default;
    CRoundImage(CRoundImage&&) noexcept = default;
    CRoundImage& operator=(CRoundImage&&) noexcept = default;
    bool operator==(const CRoundImage&) const = default;

    void Reset();
    // Stored base names only get their suffix; CExperimentDoc::ResolveStoredName makes the path.
    std::string GetIcsFileName() const { return filename + ".ics"; }
    std::string GetIdsFileName() const { return filename + ".ids"; }
    std::string GetBlurIcsFileName() const { return filename + "_blur.ics"; }
    std::string GetBlurIdsFileName() const { return filename + "_blur.ids"; }

    CObCondition condition;
    std::string filename;
    std::int64_t time;
    std::int32_t saturation = 0;
    std::uint16_t meanIntensity = 0;
};

class CRoundPoint
{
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

class CRoundInfo
{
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

using CRoundImageArray = CRecordArray<CRoundImage>;
using CRoundPointArray = CRecordArray<CRoundPoint>;
using CRoundInfoArray = CRecordArray<CRoundInfo>;
