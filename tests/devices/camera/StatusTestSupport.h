// Status blocks for the controller model: the simulated controller's block with chosen fields.
#pragma once

#include "CamServer.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace camtest {

// A whole "r_INFS" block (327 characters) with the given fields (4 hexadecimal digits each).
inline std::string StatusBlockWith(std::initializer_list<std::pair<int, unsigned>> fields)
{
    SimulatedCamera state;
    std::string block = SimulatedStatusBlock(state);
    for (const auto& [field, value] : fields)
        block.replace(static_cast<std::size_t>(StatusFieldOffset(field)), 4, Format("%04X", value & 0xFFFFu));
    return block;
}

// What the model is given to answer "r_INFS" with that block (the text after the word and blank).
inline std::string StatusReplyWith(std::initializer_list<std::pair<int, unsigned>> fields)
{
    return StatusBlockWith(fields).substr(kStatusPrefixLength);
}

} // namespace camtest
