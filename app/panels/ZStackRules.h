// The Z-stack registration settings as the Z-stack pane edits them: plane counts paired or
// independent, the step typed in micrometres, spin steps, the texts shown and the refusal lines.
#pragma once

#include <string>

struct ZStackSetting {
    bool independent = false;
    int step = 10; // Z pulses, 1..1999
    int down = 0; // planes below the focus plane
    int up = 0; // planes above it
};

constexpr int kZStepMin = 1;
constexpr int kZStepMax = 1999;
constexpr int kZPlanesMax = 99;

// Not independent: below bounded to 0..49 and above = below. Independent: the side just changed
// gives way so that both add up to 98 at most.
void ApplyPairing(ZStackSetting& setting, bool upChanged);
// Pulses of a typed step: typed / rate + 0.1, rounded half to even, bounded to 1..1999.
int StepPulsesFromMicrons(double microns, double rate);
// A typed plane count: below 1 gives 0, 99 or more gives 99.
int BoundTypedPlanes(int typed);
// A spin notification: a positive delta decreases, any other increases; the step by 2 pulses,
// plane counts by 1, each within its bounds.
int SpinStep(int step, int delta);
int SpinPlanes(int planes, int delta);

struct ZStackTexts {
    std::string step; // "%.2lf" um
    std::string down;
    std::string up;
    std::string lowest; // "-%.2lf" um
    std::string highest; // "+%.2lf" um
};
ZStackTexts FormatZStackTexts(const ZStackSetting& setting, double rate);

// The refusal line of a register state code; empty for 0 and unknown codes.
std::string RegisterRefusalText(int code);
