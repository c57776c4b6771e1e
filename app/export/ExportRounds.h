// Which captured rounds an export visits: the time-range choice of the save and export dialogs
// turned into one flag per captured round.
#pragma once

#include <cstdint>
#include <vector>

class CExperimentDoc;

// The time-range choice, as the dialogs' radio group orders it.
enum ExportTimeRange {
    kExportAll = 0,
    kExportOneShot = 1,
    kExportNeighbors = 2,
    kExportMarks = 3,
    kExportInputRange = 4,
};

// At most this many points of a point list are tested.
constexpr int kExportMaxPoints = 99;

struct ExportRoundRequest {
    int range = kExportAll;
    // 1-based, for kExportInputRange only.
    int firstRound = 1;
    int lastRound = 1;
    // Point filter: 0 or less none; with a list, the number of 0-based indices in it; without one,
    // a 1-based point number.
    int pointArg = 0;
    const int* pointList = nullptr;
    // 1..3 requires images of that objective in every listed point; any other value only asks for
    // an executed point.
    int objective = 0;
    // Thinning of kExportAll and kExportInputRange; 0 counts as 1.
    int everyN = 1;
    // The viewer's current round (0-based, -1 when nothing is shown).
    int currentRound = -1;
    // NEIGHBORS and CONCATENATE, rounds on each side.
    int neighbors = 5;
    int concatenate = 5;
};

// Resizes `flags` to the round count (1 = export that round) and returns how many are set. A
// document without rounds returns 0 and leaves the flags as they were. The round records are
// copied under the document lock; the selection runs outside it.
int SelectExportRounds(const CExperimentDoc& document, std::vector<unsigned>& flags, const ExportRoundRequest& request);

// The request with NEIGHBORS and CONCATENATE from the settings in force.
ExportRoundRequest ExportRoundRequestFromSettings();

// The round (0-based) whose elapsed seconds lie nearest to `target`, scanning from the first: an
// exact match, else the round before the distance grows again; a tie goes on to the later round,
// the end gives the last round. -1 without rounds.
int FindNearestRound(const std::vector<std::int32_t>& elapsed, std::int64_t target);
