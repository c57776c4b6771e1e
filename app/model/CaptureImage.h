// A still image of the capture strip: its pixels, palette and the condition in force.
#pragma once

#include "ObCondition.h"
#include "TransformParam.h"

#include <cstdint>
#include <vector>

class CCaptureImage {
public:
    CCaptureImage();
    virtual ~CCaptureImage() = default;
    CCaptureImage(const CCaptureImage&) = default;
    CCaptureImage& operator=(const CCaptureImage&) = default;
    CCaptureImage(CCaptureImage&&) noexcept = default;
    CCaptureImage& operator=(CCaptureImage&&) noexcept = default;

    // Replaces the frame; the palette becomes the grey ramp unless one is given.
    void SetFrame(int frameWidth, int frameHeight, int depth, const BYTE* bytes, const RGBQUAD* newPalette = nullptr);

    BYTE selected = 0;
    BYTE savedSelected = 0;
    std::int32_t stageX = 0;
    std::int32_t stageY = 0;
    std::int32_t stageZ = 0;
    std::int32_t well = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 1;
    std::int32_t mergedChannels = 0;
    std::int32_t saved = 0;
    std::vector<BYTE> frame;
    RGBQUAD palette[256];
    CObCondition condition;

private:
    void GreyRamp();
};
