// A stimulation event of a run: when it was given and what the user noted.
#pragma once

#include <cstdint>
#include <string>

class CStimulationInfo {
public:
    CStimulationInfo();
    virtual ~CStimulationInfo() = default;
    CStimulationInfo(const CStimulationInfo&) = default;
    CStimulationInfo& operator=(const CStimulationInfo&) = default;
    CStimulationInfo(CStimulationInfo&&) noexcept = default;
    CStimulationInfo& operator=(CStimulationInfo&&) noexcept = default;
    bool operator==(const CStimulationInfo&) const = default;

    std::int64_t time;
    std::string comment;
};
