// The acquisition condition of one channel on one objective, with its Z-stack.
#pragma once

#include "RecordArray.h"
#include "ZStackEntry.h"

#include "tevokcam/CameraEnums.h"

#include <cstdint>
#include <string>

class CObCondition {
public:
    CObCondition() = default;
    virtual ~CObCondition() = default;
    CObCondition(const CObCondition&) = default;
    CObCondition& operator=(const CObCondition&) = default;
    CObCondition(CObCondition&&) noexcept = default;
    CObCondition& operator=(CObCondition&&) noexcept = default;
    bool operator==(const CObCondition& o) const;

    void Reset() { *this = CObCondition(); }

    int GetWidth() const { return width > 0 ? width : GetFullWidth(); }
    int GetHeight() const { return height > 0 ? height : GetFullHeight(); }
    int GetFullWidth() const;
    int GetFullHeight() const;
    std::string GetExposureText() const;
    std::string GetLightText() const;

    std::int32_t objective = 1;
    std::int32_t filter = 1;
    std::int32_t expTime = 19;
    std::int32_t detailedTime = 0;
    std::int32_t gain = 0;
    double detailedgain = 1.0;
    std::int32_t resolution = 0;
    std::int32_t tone = 8;
    std::int32_t light = 1;
    std::int32_t exposureMode = ExposureManual;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pointZ = 0;
    std::int32_t fixedZ = 0;
    CRecordArray<CZStackEntry> zStack;
    std::int32_t zstack_registration = 0;
    std::int32_t zstack_focus = 0;
};

// Frame size of a resolution code.
int GetResolutionWidth(int code);
int GetResolutionHeight(int code);
// Length in pixels of the full frame of the resolution code that 10 um of the specimen cover, with the
// objective (clamped to 1..3) and camera; 0 when the field of view is unknown. One length for the
// viewer's scale bar and the exported images'.
// Z position (pulses) of step `plane` (1-based) of the first condition given, else of its focus step;
// 0 without a condition or with a focus step outside the stack.
int ChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2, int plane);
double ScaleBarLength10um(int resolutionCode, int objective, int cameraKind, int nosepieceKind);
