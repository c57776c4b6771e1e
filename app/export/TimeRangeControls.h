// The time-range block's controls, as the ICS/IDS save dialog and the export wizards' first pages
// share them (the control ids of SaveResourceIds.h): what a typed value or a spin step does to the
// rows, and the spins' positions.
#pragma once

#include "TimeRangeBlock.h"

class CWnd;

// A value typed into edit control `id` (read back into `typed`) applied to `rows` by the block's
// rules; false, with `rows` untouched, for a control that is not one of the block's edits.
bool ApplyTypedTimeRange(TimeRangeValues& rows, const TimeRangeValues& typed, const TimeRangeRounds& rounds, int id);
// One step of spin control `id` (its delta) applied to `rows`.
void StepTimeRange(TimeRangeValues& rows, const TimeRangeRounds& rounds, int id, int delta);
// The four spins of `dialog` set to the rows' rounds and blocks.
void ShowTimeRangeSpins(CWnd& dialog, const TimeRangeValues& rows);
