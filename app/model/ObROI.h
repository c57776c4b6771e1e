// A rectangle on the frame: a region of interest or a clipping rectangle.
#pragma once

#include <cstdint>

class CObROI {
public:
    virtual ~CObROI() = default;
    bool operator==(const CObROI& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
