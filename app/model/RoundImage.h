// One captured image of a round: the condition it was taken with, its stored base name and time.
#pragma once

#include "ObCondition.h"
#include "RecordArray.h"

#include <cstdint>
#include <string>

class CRoundImage {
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

using CRoundImageArray = CRecordArray<CRoundImage>;
