// A user mark on a round of a run, with its comment.
#pragma once

#include <cstdint>
#include <string>

class CMarkInfo {
public:
    CMarkInfo() = default;
    virtual ~CMarkInfo() = default;
    CMarkInfo(const CMarkInfo&) = default;
    CMarkInfo& operator=(const CMarkInfo&) = default;
    // Moved, not copied, when a long list of marks grows.
    CMarkInfo(CMarkInfo&&) noexcept = default;
    CMarkInfo& operator=(CMarkInfo&&) noexcept = default;
    bool operator==(const CMarkInfo&) const = default;

    std::int32_t round = 0;
    std::string comment;
};
