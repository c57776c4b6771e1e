// The layout of a divided dish: its centre, angle and the names of its quadrants.
#pragma once

#include <cstdint>
#include <string>

class CDividedDish {
public:
    virtual ~CDividedDish() = default;
    bool operator==(const CDividedDish&) const = default;

    std::string GetQuadrantName(int quadrant) const;

    std::int32_t enabled = 0;
    std::int32_t drawWideField = 1;
    std::int32_t pointX = 3145;
    std::int32_t pointY = 3145;
    double angle = 0;
    std::string name[4];
};
