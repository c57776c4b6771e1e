/*
 * Stamps a new stimulation event with the current time.
 */
#include "StimulationInfo.h"

#include "win/Clock.h"

CStimulationInfo::CStimulationInfo() : time(win::UnixTimeNow()) { }
