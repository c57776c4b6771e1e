// One point of the guide map: stage and view position, its label and how the label is placed.
#pragma once

#include "ObROI.h"

#include <cstdint>
#include <string>

class CGuidePoint {
public:
    virtual ~CGuidePoint() = default;

    std::int32_t pointX = 0;
    std::int32_t pointY = 0;
    std::int32_t viewX = 0;
    std::int32_t viewY = 0;
    CObROI labelRect;
    std::string label;
    std::string labelTip;
    std::int32_t labelPlaced = 0;
    std::int32_t highlighted = 0;
    std::int32_t pointDish = 0;
};
