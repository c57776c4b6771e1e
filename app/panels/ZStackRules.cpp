/*
 * Holds the arithmetic of the Z-stack page without any window or setting access: values come in as
 * arguments and go out as results, or in place for ApplyPairing. Typed and spun values are bounded
 * one by one first; ApplyPairing then settles the two counts against each other.
 */
#include "ZStackRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void ApplyPairing(ZStackSetting& s, bool upChanged)
{
    if (!s.independent) {
        s.down = std::clamp(s.down, 0, 49);
        s.up = s.down;
        return;
    }
    // With 70 down and 40 up the sum is 110, so either up falls to 28 or down to 58.
    if (s.down + s.up > 98) {
        if (upChanged)
            s.up = 98 - s.down;
        else
            s.down = 98 - s.up;
    }
}

int StepPulsesFromMicrons(double microns, double rate)
{
    // Written as a negation so that a NaN rate is caught along with zero and negative ones.
    if (!(rate > 0))
        return kZStepMin;
    // Half-way values go to the even neighbour, as the banker's rounding of the runtime does.
    const double pulses = std::nearbyint((microns + 0.1 * rate) / rate);
    // The bounds are checked while the value is still a double, since converting one too large for
    // an int is undefined. At a rate of 0.1, 1 µm gives 10.1 and so 10 pulses.
    if (pulses <= kZStepMin)
        return kZStepMin;
    if (pulses >= kZStepMax)
        return kZStepMax;
    return static_cast<int>(pulses);
}

int BoundTypedPlanes(int typed)
{
    if (typed < 1)
        return 0;
    return typed >= kZPlanesMax ? kZPlanesMax : typed;
}

// The lower bound can shift the row of values: from 2 a decrease gives 1, and the next increase 3.
int SpinStep(int step, int delta) { return std::clamp(delta > 0 ? step - 2 : step + 2, kZStepMin, kZStepMax); }

int SpinPlanes(int planes, int delta) { return std::clamp(delta > 0 ? planes - 1 : planes + 1, 0, kZPlanesMax); }

ZStackTexts FormatZStackTexts(const ZStackSetting& s, double rate)
{
    char text[64];
    ZStackTexts out;
    std::snprintf(text, sizeof text, "%.2lf", s.step * rate);
    out.step = text;
    out.down = std::to_string(s.down);
    out.up = std::to_string(s.up);
    // The sign is part of the format, so a count of 0 shows as -0.00. With step 10, rate 0.1 and 3
    // down the text is -3.00.
    std::snprintf(text, sizeof text, "-%.2lf", s.step * s.down * rate);
    out.lowest = text;
    std::snprintf(text, sizeof text, "+%.2lf", s.step * s.up * rate);
    out.highest = text;
    return out;
}

std::string RegisterRefusalText(int code)
{
    static const char* const kTexts[] = {
        "",
        "Impossible registration. Taking a picture just now.",
        "Impossible registration. AE(focus) mode just now.",
        "Impossible registration. It is up to 99 points.",
        "Impossible registration. The range of Z is illegal.",
        "Impossible registration. Stream setting don't permit z-stack.",
        "Impossible registration. Stream setting don't permit multi-ch.",
        "Impossible registration. Stream setting don't permit multi-pt.",
        "Impossible registration. Select valid WideField area.",
    };
    // The code is the index into the table, so the order of the texts must follow the register
    // state codes.
    if (code < 0 || code >= static_cast<int>(std::size(kTexts)))
        return std::string();
    return kTexts[code];
}
