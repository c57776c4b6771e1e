// The rules of the setting point list that need no window: where a new point goes, which points
// may be deleted, and the texts the list and the point information show of a point.
#pragma once

#include "ExperimentDoc.h"

#include <string>

// The document holds no more points than this.
constexpr int kMaxPoints = 99;

// A started time-lapse: the run has begun on this document.
bool IsTimeLapseStarted(const CExperimentDoc& doc);

// Round records exist: their point entries, and the image files named after them, follow the
// point indexes.
bool HasCapturedRounds(const CExperimentLists& lists);

// The index a new point of `dish` takes: after every point of its own and of lower dishes, or at
// the end when rounds were captured (an index before existing points would shift the points the
// round records and image files follow). -1 when the list is full.
int FindPointInsertIndex(const CPointInfoArray& points, int dish, bool roundsCaptured);

// Whether point `row` may be deleted: always before the run or before its first round; after
// that only a point the first round records and no round holds an image of.
bool CanDeletePointAt(const CExperimentLists& lists, bool started, int row);

// "(name exposure) " of the first condition of each channel, the first condition's objective and
// " etc" when a later condition uses another objective.
std::string FormatConditionSummary(const CPointInfo& point, const CFilterSettings& filters, int nosepieceKind);

// Per objective: the "(name exposure) " parts of its conditions in channel order and its name,
// objectives separated by ", ".
std::string FormatObjectiveSummary(const CPointInfo& point, const CFilterSettings& filters, int nosepieceKind);

// The Z line of the point information: the condition's Z, with the range and number of planes of
// a stack of two or more planes.
std::string FormatConditionZ(const CObCondition& condition);
