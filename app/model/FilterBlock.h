// One entry of the filter-block table: a channel name, its colour and its filter wavelengths.
#pragma once

#include "GdiTypes.h"

#include <cstdint>
#include <string>

class CFilterBlock {
public:
    virtual ~CFilterBlock() = default;

    std::string name;
    std::int32_t colorIndex = 1;
    COLORREF colorCustom = 0xFF0000;
    std::int32_t useCustom = 0;
    std::int32_t dm = 0;
    std::int32_t ex = 0;
    std::int32_t ba = 0;
};
