/*
 * Finds in which rounds an image was saturated and formats the findings as text, and also holds
 * the threshold and ratio arithmetic of the ratio setting. The search takes its points, images and
 * planes from the first round and looks each one up again by index in the later rounds; a run it
 * yields is then passed to the formatter with the same rounds. The ratio functions stand apart
 * from this and share no state with it.
 */
#include "SaturationRules.h"

#include "NameTables.h"

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// Checks the round, point and image index in turn and gives null at the first that does not exist,
// so callers can probe rounds of differing shape. The pointer refers into the given array and
// lasts only as long as that array is unchanged.
const CRoundImage* ImageAt(const CRoundInfoArray& rounds, int round, int point, int image)
{
    if (round < 0 || round >= rounds.GetSize())
        return nullptr;
    const CRoundInfo& r = rounds[round];
    if (point < 0 || point >= r.points.GetSize())
        return nullptr;
    const CRoundPoint& p = r.points[point];
    if (image < 0 || image >= p.images.GetSize())
        return nullptr;
    return &p.images[image];
}

// Appends the runs of rounds where `saturated` holds; returns how many it appended.
int AppendRuns(int rounds, const std::function<bool(int)>& saturated, SaturationRun run,
               std::vector<SaturationRun>& out)
{
    // The run comes in by value as a template: its point, image and plane stay, and only first and
    // last are rewritten. Saturated rounds 1, 2 and 4 of five give the runs 1..2 and 4..4.
    int added = 0;
    for (int r = 0; r < rounds; ++r) {
        if (!saturated(r))
            continue;
        run.first = r;
        // Moves the outer loop's counter along, so the rounds of this run are not examined again
        // as starts of further runs.
        while (r + 1 < rounds && saturated(r + 1))
            ++r;
        run.last = r;
        out.push_back(run);
        ++added;
    }
    return added;
}

std::string LocalTime(std::int64_t time, const char* format)
{
    const std::time_t value = static_cast<std::time_t>(time);
    std::tm local{};
    if (!localtime_r(&value, &local))
        return {};
    char text[64];
    // strftime returns 0 when the text does not fit, which gives an empty string instead of an
    // undefined buffer.
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::string Microns(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf", value);
    return text;
}

} // namespace

std::vector<SaturationRun> FindSaturationRuns(const CRoundInfoArray& rounds)
{
    std::vector<SaturationRun> runs;
    const int count = rounds.GetSize();
    if (count == 0 || rounds[0].points.GetSize() == 0)
        return runs;
    const CRoundInfo& first = rounds[0];
    for (int i = 0; i < first.points.GetSize(); ++i) {
        for (int k = 0; k < first.points[i].images.GetSize(); ++k) {
            const int planes = first.points[i].images[k].condition.zStack.GetSize();
            int added = 0;
            for (int z = 0; z < planes; ++z) {
                auto planeSaturated = [&](int r) {
                    const CRoundImage* image = ImageAt(rounds, r, i, k);
                    // Later rounds may have fewer planes than the first, so the index is checked
                    // against this round's own stack before it is read.
                    return image && z < image->condition.zStack.GetSize() && image->condition.zStack[z].saturation;
                };
                added += AppendRuns(count, planeSaturated, SaturationRun{i, k, z, 0, 0}, runs);
            }
            // The image's own flag is a fallback; using it as well would list the same saturation
            // twice.
            if (added > 0)
                continue;
            auto imageSaturated = [&](int r) {
                const CRoundImage* image = ImageAt(rounds, r, i, k);
                return image && image->saturation;
            };
            AppendRuns(count, imageSaturated, SaturationRun{i, k, -1, 0, 0}, runs);
        }
    }
    return runs;
}

SaturationRowText FormatSaturationRow(const CExperimentDoc& document, const CRoundInfoArray& rounds,
                                      const SaturationRun& run)
{
    SaturationRowText row;
    const CRoundImage* image = ImageAt(rounds, run.first, run.point, run.image);
    if (!image)
        return row;
    const CObCondition& c = image->condition;
    row.point = document.GetPointName(run.point, true);
    row.magnification = GetObjectiveName(c.objective, document.nosepieceType);
    row.filter = document.filterSettings.GetName(c.filter);
    // Plane -1, or one outside the stack, shows the condition's own Z without an offset.
    if (run.plane < 0 || run.plane >= c.zStack.GetSize()) {
        row.z = Microns(PulsesToMicronsZ(c.pointZ));
    } else {
        const double z = PulsesToMicronsZ(c.zStack[run.plane].zstack);
        row.z = Microns(z);
        const int reference = c.zstack_registration;
        if (run.plane != reference && reference >= 0 && reference < c.zStack.GetSize()) {
            const double offset = z - PulsesToMicronsZ(c.zStack[reference].zstack);
            char text[64];
            // A positive offset needs its plus sign written out, while a negative one brings its
            // own: 12.00 against a reference of 10.00 reads 12.00(+2.00).
            std::snprintf(text, sizeof text, offset > 0 ? "(+%.2lf)" : "(%.2lf)", offset);
            row.z += text;
        }
    }
    char text[64];
    if (run.last > run.first) {
        // Rounds are stored from 0 and shown from 1, so 1..2 reads "2 - 3".
        std::snprintf(text, sizeof text, "%d - %d", run.first + 1, run.last + 1);
        row.round = text;
        const CRoundImage* last = ImageAt(rounds, run.last, run.point, run.image);
        // The end of the range carries the time of day without its date, also when the run passes
        // midnight.
        row.time = LocalTime(image->time, "%Y/%m/%d %H:%M:%S") + " - " +
            (last ? LocalTime(last->time, "%H:%M:%S") : std::string());
    } else {
        std::snprintf(text, sizeof text, "%d", run.first + 1);
        row.round = text;
        row.time = LocalTime(image->time, "%Y/%m/%d %H:%M:%S");
    }
    return row;
}

std::array<RGBQUAD, 256> ThresholdPalette(int threshold)
{
    std::array<RGBQUAD, 256> palette{};
    // Scales a threshold of 0 to 4095 down to the 256 palette entries: 800 gives 50, so entries 0
    // to 49 turn blue and 50 onwards stay grey.
    const int limit = threshold / 16;
    for (int i = 0; i < 256; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        palette[i] = i >= limit ? RGBQUAD{v, v, v, 0} : RGBQUAD{v, 0, 0, 0};
    }
    return palette;
}

double ClampRatioLimit(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at the
    // lower limit.
    if (!(value > kRatioLimitLow))
        return kRatioLimitLow;
    if (value >= kRatioLimitHigh)
        return kRatioLimitHigh;
    return value;
}

bool FitRatioRange(const std::uint16_t* numerator, const std::uint16_t* denominator, std::size_t pixels,
                   int numeratorThreshold, int denominatorThreshold, double& lower, double& upper)
{
    if (!numerator || !denominator)
        return false;
    // The bounds start crossed, so the first accepted pixel sets both, and with no accepted pixel
    // they stay crossed and the final test fails.
    double low = kRatioLimitHigh;
    double high = kRatioLimitLow;
    for (std::size_t p = 0; p < pixels; ++p) {
        const int n = numerator[p];
        const int d = denominator[p];
        // Values up to 15 become 0 after the division by 16, so this test also prevents a zero
        // divisor.
        if (n <= 15 || d <= 15 || (n >> 4) < numeratorThreshold || (d >> 4) < denominatorThreshold)
            continue;
        // Both divisions by 16 are whole-number ones: 1610 over 805 becomes 100 / 50, a ratio of
        // 2.
        const double ratio = static_cast<double>(n / 16) / static_cast<double>(d / 16);
        if (ratio < low)
            low = ratio;
        if (ratio > high)
            high = ratio;
    }
    if (!(low < high))
        return false;
    lower = low;
    upper = high;
    return true;
}
