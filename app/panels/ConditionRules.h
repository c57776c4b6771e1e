// The observation-condition panel's rules that need no window: the detailed gain of a gain step,
// the limits of typed values, the list positions of exposure and well, the use flags that always
// keep one channel and one objective, and the colour exchange of the two fluorescence channels.
#pragma once

#include "win/WinTypes.h"

#include <cstdint>
#include <string>

// The detailed gain of gain step 0..22 (a step outside is clamped); the cooled models 12 and 13
// have their own table.
double DetailedGainOfStep(int model, int step);

// Milliseconds typed into the exposure box: the text's integer, 1 below 2, 30000 at 30000 or more.
int TypedExposureMs(const std::string& text);
// The spin's step from the camera's milliseconds, kept within 1..30000.
int SteppedExposureMs(int currentMs, int delta);
// A filter wavelength typed in the filter dialog: below 300 it is 0, at 900 or above 900.
int TypedWavelength(const std::string& text);

// The item of the exposure list (indices 39 down to 9) for an exposure index, within 0..30.
int ExposureListItem(int exposureIndex);
// The item of the well list for well 1..4, within 0..3.
int WellListItem(int well);

// A use check of a group (channels, or objectives) changed by the user: checking sets the flag;
// unchecking clears it only while another flag of the group stays set. False when nothing changed.
// The group is given by its three flags (for example the header's usePh, useFL1, useFL2).
bool ChangeUseFlag(std::int32_t* const (&group)[3], int which, bool checked);

// A fluorescence channel's colour as the filter settings hold it.
struct ChannelColour {
    int index = 0;
    int custom = 0;
    COLORREF colour = 0;
    bool operator==(const ChannelColour&) const = default;
};
// The channel takes the chosen colour; when its index is the other fluorescence channel's, that
// channel takes this one's previous colour, so the two never share one.
void ChooseChannelColour(ChannelColour& channel, ChannelColour& other, const ChannelColour& chosen);
