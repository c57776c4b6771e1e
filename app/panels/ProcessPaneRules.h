// The rules of the in-process and acquired panels that need no window: the round counter and the
// passage of time, the planned end of a changed schedule, the texts of a captured round's point,
// the view flags the image viewer follows, and the schedule cells.
#pragma once

#include "ExperimentDoc.h"

#include "win/WinTypes.h"

#include <cstdint>
#include <string>

// The viewer shows at most this many points side by side.
constexpr int kMaxViewedPoints = 4;

// Rounds of all blocks of the schedule.
int SumScheduledRounds(const CTimeLapseSettingArray& blocks);
// "%d / %d".
std::string FormatRoundProgress(int currentRound, int totalRounds);
// "%s / %s" of the time passed and the planned duration, both as "%dh %02dm %02ds".
std::string FormatElapsedProgress(std::int64_t elapsedSeconds, std::int64_t totalSeconds);
// The start plus every block's duration (the first without its first round).
std::int64_t PlannedFinishTime(std::int64_t start, const CTimeLapseSettingArray& blocks);

// The status message's background by kind: 1 capturing, 2 aborted, anything else normal.
COLORREF StatusMessageColor(int kind);

// "(name exposure) " of each channel's first image, the first image's objective and " etc" when
// another image used another objective.
std::string FormatRoundPointSummary(const CRoundPoint& entry, const CFilterSettings& filters, int nosepieceKind);
// Per objective the "(name exposure) " parts of its first image of each channel and its name,
// objectives separated by ", ".
std::string FormatRoundPointDetail(const CRoundPoint& entry, const CFilterSettings& filters, int nosepieceKind);

// The index of the point at 1-based `position` among the points whose view flag is set; -1 when
// there is none there.
int FindViewedPoint(const CPointInfoArray& points, int position);
// A click on point `index`'s view box in the viewer's view mode. In the Channels view a clear flag
// becomes the only one set; in the Points view the flag toggles, but no more than
// kMaxViewedPoints are set. True when any flag changed.
bool ClickViewFlag(CPointInfoArray& points, int index, int viewMode);

// The texts of the schedule's columns 1 to 4 for block `index`: the cycle, the block's duration,
// its rounds and its stream time ("%dsec", empty without one); empty for another column.
std::string ScheduleCellText(const CTimeLapseSetting& block, int index, int column);
// The headers of the schedule's columns 3 and 4.
const char* ScheduleRoundsHeader(bool streamMode);
const char* ScheduleStreamHeader(bool streamMode);
