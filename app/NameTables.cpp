/*
 * Translates condition codes into names, times and magnifications, and texts back into codes, by
 * looking them up in constant tables. The exposure getters share FindStep and turn its null result
 * into an empty text or 0, while the reverse searches give -1 for unknown text. Timeouts, trigger
 * wait, stage rates and the connected nosepiece's magnifications come from g_settings, so these
 * results follow the current settings. InitObjectiveTable is the one function here that writes to
 * the settings.
 */
#include "NameTables.h"

#include <cmath>
#include <iterator>

#include "Settings.h"

namespace {

// One exposure index selects the whole row: the step series in name and ms, the preset series in
// presetName and presetMs, and two separate estimates. The two series differ in places; index 20
// is "1/1.5s" with 666 ms in one and "750ms" in the other.
struct ExposureStep {
    const char* name;
    int ms;
    const char* presetName;
    int presetMs;
    int estimateMs;
    int estimateShortMs;
};

constexpr int kFirstExposureIndex = 9;
constexpr int kLastExposureIndex = 39;

// Indices 9..39. The step series follows photographic fractions of a second (times cut to whole
// milliseconds); the preset series offers rounder millisecond values for the detailed exposure.
constexpr ExposureStep kExposureSteps[] = {
    {"30s", 30000, "30s", 30000, 90000, 31000}, {"20s", 20000, "20s", 20000, 60000, 21000},
    {"15s", 15000, "15s", 15000, 45000, 16000}, {"12s", 12000, "12s", 12000, 36000, 13000},
    {"8s", 8000, "8s", 8000, 24000, 9000},      {"6s", 6000, "6s", 6000, 18000, 7000},
    {"4s", 4000, "4s", 4000, 12000, 5000},      {"3s", 3000, "3s", 3000, 9000, 4000},
    {"2s", 2000, "2s", 2000, 6000, 3000},       {"1.5s", 1500, "1.5s", 1500, 6000, 2500},
    {"1s", 1000, "1s", 1000, 4000, 2000},       {"1/1.5s", 666, "750ms", 750, 3000, 1500},
    {"1/2s", 500, "500ms", 500, 2500, 1500},    {"1/3s", 333, "400ms", 400, 2500, 1000},
    {"1/4s", 250, "300ms", 300, 2000, 1000},    {"1/6s", 166, "250ms", 250, 2000, 1000},
    {"1/7s", 142, "200ms", 200, 1800, 1000},    {"1/10s", 100, "125ms", 125, 1800, 1000},
    {"1/15s", 66, "100ms", 100, 1800, 1000},    {"1/20s", 50, "75ms", 75, 1800, 1000},
    {"1/30s", 33, "50ms", 50, 1500, 1000},      {"1/40s", 25, "30ms", 30, 1500, 1000},
    {"1/60s", 16, "25ms", 25, 1500, 1000},      {"1/90s", 11, "20ms", 20, 1500, 1000},
    {"1/125s", 8, "10ms", 10, 1500, 1000},      {"1/180s", 5, "8ms", 8, 1500, 1000},
    {"1/250s", 4, "5ms", 5, 1500, 1000},        {"1/350s", 3, "4ms", 4, 1500, 1000},
    {"1/500s", 2, "3ms", 3, 1500, 1000},        {"1/700s", 1, "2ms", 2, 1500, 1000},
    {"1/1000s", 1, "1ms", 1, 1500, 1000},
};
// FindStep checks only the index bounds, so a row added or removed without moving them would shift
// or overrun the lookup. 39 - 9 + 1 = 31 rows.
static_assert(std::size(kExposureSteps) == kLastExposureIndex - kFirstExposureIndex + 1);

// Row 0 belongs to index 9, so index 19 reads row 10, "1s". Any index outside 9..39 gives null,
// which callers must check.
const ExposureStep* FindStep(int index)
{
    if (index < kFirstExposureIndex || index > kLastExposureIndex)
        return nullptr;
    return &kExposureSteps[index - kFirstExposureIndex];
}

// The microscope triggers the capture this long after the trigger wait has passed.
constexpr int kTriggerLatencyMs = 800;
// Equal to the longest step in the table, 30 s.
constexpr int kLongestTriggeredExposureMs = 30000;

// sizeName leaves out the binning remark, so codes 0 and 1 have different names but the same image
// size.
struct Resolution {
    const char* name;
    const char* sizeName;
};

constexpr Resolution kResolutions[] = {
    {"800 x 600", "800 x 600"}, {"800 x 600 Binning", "800 x 600"}, {"1600 x 1200", "1600 x 1200"},
    {"640 x 480", "640 x 480"}, {"640 x 480 Binning", "640 x 480"}, {"1280 x 960", "1280 x 960"},
};
constexpr int kResolutionCount = static_cast<int>(std::size(kResolutions));

constexpr const char* kLampLevelNames[] = {"3%", "6%", "12%", "25%", "50%", "100%"};

constexpr int kOnlyTone = 8;

constexpr int kNormalMagnifications[3] = {20, 40, 80};
constexpr int kLowMagnifications[3] = {10, 20, 40};

// Camera models 12 and 13 (the two cooled heads) have the larger sensor.
bool HasLargeSensor(int cameraKind) { return cameraKind == 12 || cameraKind == 13; }

// A magnification read from a file may be 0 (or worse): such an objective has no field of view.
void FieldOfViewPulses(int cameraKind, int magnification, double& width, double& height)
{
    if (magnification <= 0) {
        width = 0.0;
        height = 0.0;
        return;
    }
    // The frame shrinks in proportion to the magnification: at 20x the smaller sensor covers 7400
    // / 20 = 370 pulses across, the larger one 434.
    const double m = magnification;
    width = (HasLargeSensor(cameraKind) ? 8680.0 : 7400.0) / m;
    height = (HasLargeSensor(cameraKind) ? 6520.0 : 5560.0) / m;
}

// lrint follows the current rounding mode, by default ties to even: 7400 / 80 = 92.5 gives 92, and
// 5560 / 80 = 69.5 gives 70.
int RoundToInt(double value) { return static_cast<int>(std::lrint(value)); }

} // namespace

std::string GetExposureName(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->name : "";
}

std::string GetExposureNameMs(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->presetName : "";
}

int GetExposureMs(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->ms : 0;
}

int GetExposureMsAlt(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->presetMs : 0;
}

// The match is exact and covers the step names only; a preset name such as "750ms" gives -1.
// Searching by name keeps "1/700s" and "1/1000s" apart, which share the time of 1 ms.
int FindExposureIndex(const std::string& text)
{
    for (int index = kFirstExposureIndex; index <= kLastExposureIndex; ++index) {
        if (text == FindStep(index)->name)
            return index;
    }
    return -1;
}

int GetExposureEstimateMs(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->estimateMs : 0;
}

int GetExposureEstimateShortMs(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->estimateShortMs : 0;
}

int GetCaptureExposureMs(int index)
{
    const ExposureStep* step = FindStep(index);
    // An unknown index gives 0, not the bare timeout.
    return step != nullptr ? AddCaptureTimeout(step->ms) : 0;
}

int AddCaptureTimeout(int milliseconds) { return milliseconds + g_settings->CAPTURE_TIMEOUT; }

int GetTriggeredCaptureMs(int index)
{
    const ExposureStep* step = FindStep(index);
    return step != nullptr ? step->ms + g_settings->TRIGGER_WAIT + kTriggerLatencyMs : 0;
}

// For exposures given in milliseconds instead of by index. Outside 1..30000 the result is 0
// without even the trigger wait; 500 gives TRIGGER_WAIT + 500 + 800.
int AddTriggeredCaptureWait(int milliseconds)
{
    if (milliseconds < 1 || milliseconds > kLongestTriggeredExposureMs)
        return 0;
    return g_settings->TRIGGER_WAIT + milliseconds + kTriggerLatencyMs;
}

std::string GetResolutionName(int code)
{
    return (code >= 0 && code < kResolutionCount) ? kResolutions[code].name : "";
}

std::string GetImageSizeName(int code)
{
    return (code >= 0 && code < kResolutionCount) ? kResolutions[code].sizeName : "";
}

int FindResolutionCode(const std::string& text)
{
    for (int code = 0; code < kResolutionCount; ++code) {
        if (text == kResolutions[code].name)
            return code;
    }
    return -1;
}

// The text is ignored: any input gives 8.
int FindToneIndex(const std::string& /*text*/) { return kOnlyTone; }

std::string GetEpiLampLevelName(int level)
{
    // In this mode the level is shown as a plain number and is not limited to 1..6.
    if (g_settings->UNIT_EPI_LAMP == 1)
        return std::to_string(level);
    return (level >= 1 && level <= 6) ? kLampLevelNames[level - 1] : "";
}

void InitObjectiveTable(int nosepieceType)
{
    // Any type other than 0 selects the low magnifications.
    const int* table = nosepieceType == 0 ? kNormalMagnifications : kLowMagnifications;
    // The lambda captures only a pointer, which stays valid because both tables have static
    // storage.
    g_settings.Change([table](AppSettings& s) {
        for (int i = 0; i < 3; ++i)
            s.objectiveMagnification[i] = table[i];
    });
}

int GetObjectiveMagnification(int objective, int nosepieceKind)
{
    if (objective < 1 || objective > 3)
        return 0;
    switch (nosepieceKind) {
    case 0: return kNormalMagnifications[objective - 1];
    case 1: return kLowMagnifications[objective - 1];
    // Reads what InitObjectiveTable stored for the connected nosepiece.
    default: return g_settings->objectiveMagnification[objective - 1];
    }
}

// An objective outside 1..3 has magnification 0 and is named "0x".
std::string GetObjectiveName(int objective, int nosepieceKind)
{
    return std::to_string(GetObjectiveMagnification(objective, nosepieceKind)) + "x";
}

// Accepts the magnification with or without the "x", as in "20x" or "20". If two objectives have
// the same magnification, the lower number wins.
int FindObjectiveIndex(const std::string& text, int nosepieceKind)
{
    for (int objective = 1; objective <= 3; ++objective) {
        const std::string bare = std::to_string(GetObjectiveMagnification(objective, nosepieceKind));
        if (text == bare + "x" || text == bare)
            return objective;
    }
    return -1;
}

void GetFieldOfView(int cameraKind, int magnification, int& width, int& height)
{
    double w = 0.0;
    double h = 0.0;
    FieldOfViewPulses(cameraKind, magnification, w, h);
    width = RoundToInt(w);
    height = RoundToInt(h);
}

void GetFieldOfViewScaled(int cameraKind, int magnification, double& width, double& height)
{
    double w = 0.0;
    double h = 0.0;
    FieldOfViewPulses(cameraKind, magnification, w, h);
    // The rate is applied to the unrounded pulses so that rounding happens once: 7400 / 80 enters
    // as 92.5, not as the 92 that GetFieldOfView returns.
    const double rate = g_settings->RATE_XY;
    width = std::nearbyint(rate * w);
    height = std::nearbyint(rate * h);
}

// RATE_XY and RATE_Z are micrometres per pulse; the reverse conversions divide by them, so neither
// may be 0.
double PulsesToMicronsXY(int pulses) { return pulses * g_settings->RATE_XY; }

double PulsesToMicronsZ(int pulses) { return pulses * g_settings->RATE_Z; }

int MicronsToPulsesXY(double microns) { return RoundToInt(microns / g_settings->RATE_XY); }

int MicronsToPulsesZ(double microns) { return RoundToInt(microns / g_settings->RATE_Z); }
