// The window-free rules of the saturation list and of the ratio setting: where the runs of
// saturated rounds are and how a row reads, the threshold palette of a preview, the ratio limits
// and the range that fits two frames.
#pragma once

#include "model/ExperimentDoc.h"

#include "win/GdiRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Consecutive rounds first..last (0-based) in which image `image` of point `point` (by the indices
// of the first round) was saturated, in plane `plane` of its Z-stack or, with plane -1, as a whole.
struct SaturationRun {
    int point = 0;
    int image = 0;
    int plane = -1;
    int first = 0;
    int last = 0;
};

// Every run in list order: per point and image of the first round, the runs of each plane, or the
// runs of the image's own flag when no plane gave one. A round that lacks the point, the image or
// the plane counts as not saturated.
std::vector<SaturationRun> FindSaturationRuns(const CRoundInfoArray& rounds);

struct SaturationRowText {
    std::string point, magnification, filter, z, round, time;
};
// The texts of a run's row; the document gives the point name, the nosepiece and the filter names.
SaturationRowText FormatSaturationRow(const CExperimentDoc& document, const CRoundInfoArray& rounds,
                                      const SaturationRun& run);

constexpr int kRatioThresholdMax = 4095;
constexpr double kRatioLimitLow = 1.0 / 4096.0;
constexpr double kRatioLimitHigh = 4096.0;

// Grey at or above threshold / 16, blue below it.
std::array<RGBQUAD, 256> ThresholdPalette(int threshold);
// Values not above 1/4096 become 1/4096, values of 4096 or more 4096.
double ClampRatioLimit(double value);

// The range of (numerator / 16) / (denominator / 16) over the pixels where both values exceed 15
// and both (value >> 4) reach their channel's threshold; false when no range came out (nothing
// taken, or a single ratio), which leaves lower and upper as they were.
bool FitRatioRange(const std::uint16_t* numerator, const std::uint16_t* denominator, std::size_t pixels,
                   int numeratorThreshold, int denominatorThreshold, double& lower, double& upper);
