// The camera wrapper's tables and conversions, apart from any server call.
#include "CameraControl.h"

#include "tevokcam/CameraEnums.h"

#include <cmath>

namespace {

// EnumScan and EnumSize values of the camera server.
constexpr long kScanProgressiveMedium = 1;
constexpr long kScanProgressiveFine = 4;
constexpr long kScanProgressiveBinning2 = 9;
constexpr long kSize640x480 = 52;
constexpr long kSize1600x1200 = 512;
constexpr long kSize800x600 = 513;
constexpr long kSize1280x1024 = 518;
constexpr long kSize640x512 = 519;

// A row's position is the resolution index, so reordering rows changes what both lookups return.
// Each pair occurs once, which keeps the way back unambiguous.
constexpr ResolutionEntry kResolutions[6] = {
    {kScanProgressiveFine, kSize800x600},     {kScanProgressiveMedium, kSize800x600},
    {kScanProgressiveFine, kSize1600x1200},   {kScanProgressiveFine, kSize640x512},
    {kScanProgressiveBinning2, kSize640x480}, {kScanProgressiveFine, kSize1280x1024},
};

} // namespace

bool IsCooledCameraModel(int model) { return model == ModelRm4McC2 || model == ModelRm4McP2; }

// On false, entry keeps what the caller had in it.
bool ResolutionOfIndex(int index, ResolutionEntry& entry)
{
    if (index < 0 || index >= static_cast<int>(std::size(kResolutions)))
        return false;
    entry = kResolutions[index];
    return true;
}

// Writes index only on Found.
ResolutionMatch IndexOfResolution(long scanMode, long size, int& index)
{
    for (int i = 0; i < static_cast<int>(std::size(kResolutions)); ++i) {
        if (kResolutions[i].scanMode == scanMode && kResolutions[i].size == size) {
            index = i;
            return ResolutionMatch::Found;
        }
    }
    // A known scan mode with an unlisted size is told apart from a foreign one: fine scan with
    // size 52 gives Unsupported, medium scan with 519 gives Unknown.
    if (scanMode == kScanProgressiveFine || scanMode == kScanProgressiveBinning2 ||
        (scanMode == kScanProgressiveMedium && size == kSize1600x1200))
        return ResolutionMatch::Unsupported;
    return ResolutionMatch::Unknown;
}

double NormaliseDetailedGain(double gain, bool cooled)
{
    const double limit = cooled ? 46.0 : 45.99;
    // Cuts to whole hundredths rather than rounding: 2.349 becomes 234, then 2.34. The limits are
    // applied afterwards, so 50.0 ends at 45.99, or at 46.0 on a cooled head.
    double v = std::floor(gain * 100.0) * 0.01;
    if (v <= 1.0)
        v = 1.0;
    if (v >= limit)
        v = limit;
    return v;
}

// Atomics have no copy assignment, so each field is loaded and stored singly; the copy constructor
// relies on this too. A field added to CameraState must be added here, or copies miss it.
CameraState& CameraState::operator=(const CameraState& o)
{
    if (this == &o)
        return *this;
    resolution.store(o.resolution.load());
    exposureTime.store(o.exposureTime.load());
    detailedTime.store(o.detailedTime.load());
    gain.store(o.gain.load());
    detailedGain.store(o.detailedGain.load());
    tone.store(o.tone.load());
    exposureMode.store(o.exposureMode.load());
    cameraModel.store(o.cameraModel.load());
    return *this;
}
