// The optics between the two hardware models: the microscope model publishes the physical position
// of its Z drive (pulses, independent of the origin the controller keeps), the camera model answers
// its focus contrast from a curve over that position. Tests make one link and hand it to both.
#pragma once

#include "win/ThreadSafety.h"

#include <cstdint>
#include <random>

namespace hw {

// Contrast over physical Z: floor + height x exp(-(z - peakZ)^2 / (2 width^2)), plus noise drawn
// uniformly from +-noise by a generator seeded with `seed` (one draw per read), never below 0.
struct FocusCurve {
    double peakZ = 0.0;
    double width = 150.0;
    double height = 4000.0;
    double floor = 300.0;
    double noise = 0.0;
    std::uint32_t seed = 1;
};

class FocusLink {
public:
    void SetPhysicalZ(long z);
    long PhysicalZ() const;
    // Restarts the noise sequence from the curve's seed.
    void SetCurve(const FocusCurve& curve);
    FocusCurve Curve() const;
    // The curve's value at `z`, without noise.
    double ContrastAt(double z) const;
    // The contrast the camera reads now (draws the next noise value).
    unsigned ReadContrast();

private:
    mutable win::Mutex m_mutex;
    long m_physicalZ TEVOK_GUARDED_BY(m_mutex) = 0;
    FocusCurve m_curve TEVOK_GUARDED_BY(m_mutex);
    std::mt19937 m_noise TEVOK_GUARDED_BY(m_mutex){1};
};

} // namespace hw
