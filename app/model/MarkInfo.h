// A user mark on a round of a run, with its comment.
#pragma once

#include <cstdint>
#include <string>

class CMarkInfo
{
public:
    virtual ~CMarkInfo() = default;
    bool operator==(const CMarkInfo&) const = default;

    std::int32_t round = 0;
    std::string comment;
};
