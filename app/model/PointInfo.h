// One registered point: position, its conditions with their display tones, ROIs and clipping.
#pragma once

#include "ObCondition.h"
#include "ObROI.h"
#include "RecordArray.h"
#include "TransformParam.h"

#include <cstdint>
#include <string>

class CFilterSettings;

class CPointInfo {
public:
    CPointInfo() = default;
    virtual ~CPointInfo() = default;
    CPointInfo(const CPointInfo&) = default;
    CPointInfo& operator=(const CPointInfo&) = default;
    CPointInfo(CPointInfo&&) noexcept = default;
    CPointInfo& operator=(CPointInfo&&) noexcept = default;
    bool operator==(const CPointInfo& o) const;

    void Reset() { *this = CPointInfo(); }
    // Appends copies of a condition and its two tones; the three lists stay parallel.
    void AddCondition(const CObCondition& condition, const TransformParam& tone, const TransformParam& mixTone);
    // The point's tone of one channel as an export draws it.
    TransformParam GetChannelTransform(int objective, int channel, bool pseudo, const CFilterSettings& filters) const;

    BYTE pointExec = 1;
    BYTE selected = 0;
    std::int32_t pointX = 0;
    std::int32_t pointY = 0;
    std::int32_t pointZ = 0;
    std::int32_t pointDish = 0;
    CRecordArray<CObCondition> conditions;
    CRecordArray<TransformParam> tones;
    CRecordArray<TransformParam> mixTones;
    std::int32_t mixRound[3] = {0, 0, 0};
    CRecordArray<CObROI> rois[3];
    std::int32_t currentRoi[3] = {-1, -1, -1};
    BYTE clip[3] = {0, 0, 0};
    BYTE clipSelected[3] = {0, 0, 0};
    CObROI clipRect[3];
    std::string comment;
};
