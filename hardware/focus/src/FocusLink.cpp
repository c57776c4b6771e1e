/*
 * Keeps the last published Z position and the contrast curve under one mutex, so the side that
 * moves the drive and the side that reads contrast can run on different threads.
 */
#include "hardware/FocusLink.h"

#include <algorithm>
#include <cmath>

namespace hw {

void FocusLink::SetPhysicalZ(long z)
{
    win::LockGuard lock(m_mutex);
    m_physicalZ = z;
}

long FocusLink::PhysicalZ() const
{
    win::LockGuard lock(m_mutex);
    return m_physicalZ;
}

void FocusLink::SetCurve(const FocusCurve& curve)
{
    win::LockGuard lock(m_mutex);
    m_curve = curve;
    m_noise.seed(curve.seed);
}

FocusCurve FocusLink::Curve() const
{
    win::LockGuard lock(m_mutex);
    return m_curve;
}

double FocusLink::ContrastAt(double z) const
{
    const FocusCurve c = Curve();
    const double d = z - c.peakZ;
    // A width of zero or less counts as 1, which avoids dividing by zero.
    const double w = c.width > 0 ? c.width : 1.0;
    return c.floor + c.height * std::exp(-d * d / (2.0 * w * w));
}

unsigned FocusLink::ReadContrast()
{
    // Computed before locking, since PhysicalZ and ContrastAt take the same mutex themselves.
    double value = ContrastAt(double(PhysicalZ()));
    win::LockGuard lock(m_mutex);
    if (m_curve.noise > 0)
        value += std::uniform_real_distribution<double>(-m_curve.noise, m_curve.noise)(m_noise);
    return unsigned(std::lround(std::max(value, 0.0)));
}

} // namespace hw
