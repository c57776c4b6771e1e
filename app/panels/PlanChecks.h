// The checks of a time-lapse plan before it starts: the bytes its remaining rounds need against
// the free space of the target folder, and its shortest interval against the time of one round.
#pragma once

#include <cstdint>
#include <string>

class CExperimentDoc;
struct CExperimentLists;

// Bytes one stored frame takes for a camera model.
std::uint64_t FrameBytesOfModel(int model);
// Frames one round stores: per condition 4 at resolution codes 2 and 5, else 1, times its planes.
std::uint64_t CountPlanesPerRound(const CExperimentLists& lists);
// Bytes the rounds still to capture need; a schedule shorter than the captured rounds needs none.
std::uint64_t ComputeBytesNeeded(const CExperimentDoc& document);

// Free space of a folder, read from the folder or, when it is not made yet, from its nearest
// existing parent. `known` is false when no folder on the way could be read.
struct FreeSpace {
    bool known = false;
    std::uint64_t bytes = 0;
    std::string readFrom;
};
FreeSpace ReadFreeSpace(const std::string& folder);

struct PlanCheck {
    std::string targetFolder;
    std::uint64_t bytesNeeded = 0;
    FreeSpace free;
    bool diskShortage = false;
    // The free space could not be read while the plan needs space.
    bool freeUnknown = false;
    int shortestInterval = 0;
    int roundSeconds = 0;
    bool intervalTooShort = false;

    bool HasWarning() const { return diskShortage || freeUnknown || intervalTooShort; }
};
// Never changes the target folder.
PlanCheck CheckPlan(const CExperimentDoc& document, const std::string& targetFolder);
std::string FormatCheckMessage(const PlanCheck& check);
