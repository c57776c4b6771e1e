/*
 * Estimates the disk space and time a plan needs and turns shortages into warning text. CheckPlan
 * gathers the figures: ComputeBytesNeeded multiplies the remaining rounds by the frames of a round
 * and the size of a frame, and ReadFreeSpace looks up the target disk. FormatCheckMessage then
 * works from the resulting PlanCheck alone, without going back to the document. The document's
 * lists are locked only in short blocks while they are read.
 */
#include "PlanChecks.h"

#include "PathUtil.h"

#include "model/ExperimentDoc.h"
#include "win/Files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::uint64_t FrameBytesOfModel(int model)
{
    // Any model other than these two, an unknown one included, is counted with the larger size.
    return model == ModelRm4McC2 || model == ModelRm4McP2 ? 614400u : 966656u;
}

// Takes no lock itself; the caller holds the one on the lists, as ComputeBytesNeeded does. A
// condition at resolution 2 with five z entries counts 4 * 5 = 20, and one at resolution 1 with an
// empty stack counts 1, together 21.
std::uint64_t CountPlanesPerRound(const CExperimentLists& lists)
{
    std::uint64_t planes = 0;
    for (int i = 0; i < lists.points.GetSize(); ++i) {
        const CPointInfo& point = lists.points[i];
        for (int k = 0; k < point.conditions.GetSize(); ++k) {
            const CObCondition& condition = point.conditions[k];
            const std::uint64_t frames = condition.resolution == 2 || condition.resolution == 5 ? 4 : 1;
            const int count = condition.zStack.GetSize();
            // A stack of no or one entry still stores one plane.
            planes += frames * static_cast<std::uint64_t>(count >= 2 ? count : 1);
        }
    }
    return planes;
}

std::uint64_t ComputeBytesNeeded(const CExperimentDoc& document)
{
    std::uint64_t planes = 0;
    int captured = 0;
    {
        auto lists = document.Lists();
        planes = CountPlanesPerRound(*lists);
        captured = lists->rounds.GetSize();
    }
    if (planes == 0)
        return 0;
    // With 10 rounds in total, 4 captured and 21 frames a round at 614400 bytes, 6 * 21 * 614400 =
    // 77,414,400 bytes are needed. The clamp keeps a negative difference from becoming a huge
    // unsigned number.
    const int remaining = std::max(0, document.GetTotalRounds() - captured);
    return static_cast<std::uint64_t>(remaining) * planes * FrameBytesOfModel(document.ccdModel);
}

FreeSpace ReadFreeSpace(const std::string& folder)
{
    FreeSpace out;
    std::filesystem::path path(folder);
    std::error_code error;
    // A target not made yet is made at the start of the run on the disk of its nearest parent.
    while (!path.empty() && !std::filesystem::exists(path, error)) {
        // A root is its own parent, so a missing drive would loop forever without this test; a
        // relative path ends by becoming empty.
        const std::filesystem::path parent = path.parent_path();
        if (parent == path)
            break;
        path = parent;
    }
    // An existing plain file also ends the search and leaves the result unknown.
    if (path.empty() || !std::filesystem::is_directory(path, error))
        return out;
    ULARGE_INTEGER freeToCaller{};
    if (!GetDiskFreeSpaceEx(path.string().c_str(), &freeToCaller, nullptr, nullptr))
        return out;
    out.known = true;
    out.bytes = freeToCaller.QuadPart;
    out.readFrom = path.string();
    return out;
}

PlanCheck CheckPlan(const CExperimentDoc& document, const std::string& targetFolder)
{
    PlanCheck check;
    check.targetFolder = targetFolder;
    check.bytesNeeded = ComputeBytesNeeded(document);
    check.free = ReadFreeSpace(targetFolder);
    // At most one of the two flags is set: a shortage needs a known figure, and an unknown one
    // matters only if bytes are needed.
    if (check.free.known)
        check.diskShortage = check.bytesNeeded > check.free.bytes;
    else
        check.freeUnknown = check.bytesNeeded > 0;

    {
        auto lists = document.Lists();
        for (int i = 0; i < lists->timeLapseSettings.GetSize(); ++i) {
            const int interval = lists->timeLapseSettings[i].interval;
            // The first entry seeds the minimum; starting from the default 0 would keep it at 0
            // for positive intervals.
            check.shortestInterval = i == 0 ? interval : std::min(check.shortestInterval, interval);
        }
    }
    check.roundSeconds = document.EstimateRoundSeconds();
    // Zero on either side means there is nothing to compare. An interval of 60 with a round of 60
    // seconds passes, while a round of 61 warns.
    check.intervalTooShort =
        check.shortestInterval > 0 && check.roundSeconds > 0 && check.roundSeconds > check.shortestInterval;
    return check;
}

// Each section is added independently, so several can appear together; with no flag set the text
// is empty.
std::string FormatCheckMessage(const PlanCheck& check)
{
    std::string text;
    if (check.diskShortage) {
        text += "Empty space of disk shortage.\n";
        text += "    Necessary space : " + FormatNumberWithSeparators(check.bytesNeeded, 3, ',') + " bytes\n";
        text += "    Free space : " + FormatNumberWithSeparators(check.free.bytes, 3, ',') + " bytes\n";
        text += "    Target folder : " + check.targetFolder + "\n\n";
    }
    if (check.freeUnknown) {
        text += "Free space of the target folder cannot be read.\n";
        text += "    Necessary space : " + FormatNumberWithSeparators(check.bytesNeeded, 3, ',') + " bytes\n";
        text += "    Target folder : " + check.targetFolder + "\n\n";
    }
    if (check.intervalTooShort) {
        text += "The interval setting is too short.\n";
        text += "    Round at the short : " + FormatElapsedTime(check.shortestInterval, false, true) + "\n";
        text += "    Time of round : " + FormatElapsedTime(check.roundSeconds, false, true) + "\n";
    }
    return text;
}
