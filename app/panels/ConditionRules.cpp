/*
 * Small stateless rules: they read their arguments and two constant tables, and can be called in
 * any order. The last two write their results into the flags or colours the caller passes by
 * reference.
 */
#include "ConditionRules.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr double kCooledGains[23] = {1.0, 1.2, 1.4,  1.7,  2.0,  2.4,  2.8,  3.4,  4.0,  4.8,  5.6, 6.8,
                                     8.0, 9.6, 11.3, 13.6, 16.0, 19.2, 22.5, 27.0, 32.0, 38.4, 46.0};
constexpr double kGains[23] = {1.0,  1.18, 1.41,  1.68,  1.99,  2.37,  2.82,  3.36, 3.99,  4.75,  5.65, 6.72,
                               7.99, 9.51, 11.31, 13.45, 15.99, 19.02, 22.62, 26.9, 31.99, 38.05, 45.99};

// Text without a leading number gives 0, so an empty box becomes 1 ms or wavelength 0 in the
// callers; "250ms" gives 250.
int LeadingInteger(const std::string& text) { return std::atoi(text.c_str()); }

} // namespace

double DetailedGainOfStep(int model, int step)
{
    const int i = std::clamp(step, 0, 22);
    return model == 12 || model == 13 ? kCooledGains[i] : kGains[i];
}

int TypedExposureMs(const std::string& text)
{
    const int value = LeadingInteger(text);
    if (value < 2)
        return 1;
    return value >= 30000 ? 30000 : value;
}

int SteppedExposureMs(int currentMs, int delta) { return std::clamp(currentMs + delta, 1, 30000); }

int TypedWavelength(const std::string& text)
{
    const int value = LeadingInteger(text);
    if (value < 300)
        return 0;
    return value >= 900 ? 900 : value;
}

// The list runs downwards: index 39 is item 0, index 20 is item 19, index 9 is item 30.
int ExposureListItem(int exposureIndex) { return std::clamp(39 - exposureIndex, 0, 30); }

int WellListItem(int well) { return std::clamp(well - 1, 0, 3); }

bool ChangeUseFlag(std::int32_t* const (&group)[3], int which, bool checked)
{
    if (which < 0 || which > 2)
        return false;
    std::int32_t& flag = *group[which];
    if (checked) {
        const bool changed = flag != 1;
        flag = 1;
        return changed;
    }
    // With flags 1, 0, 0, unchecking the first finds no other set flag: it stays 1 and the result
    // is false.
    for (int other = 0; other < 3; ++other)
        if (other != which && *group[other]) {
            const bool changed = flag != 0;
            flag = 0;
            return changed;
        }
    return false;
}

void ChooseChannelColour(ChannelColour& channel, ChannelColour& other, const ChannelColour& chosen)
{
    // Saved before the overwrite, for the swap. With indices 2 and 5, choosing 5 leaves 5 and 2.
    const ChannelColour previous = channel;
    channel = chosen;
    if (chosen.index == other.index)
        other = previous;
}
