#include "PolyFit.h"

#include "LogFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// Nearest integer, ties to even; a value that is not a number or out of range logs as 0.
long long RoundForLog(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18)
        return 0;
    return static_cast<long long>(std::nearbyint(v));
}

} // namespace

void CPolyFit::WriteLog(const std::string& line) { g_afLog.Printf("%s", line.c_str()); }

void CPolyFit::Solve(double m[kTerms][kTerms + 1], double c[kTerms])
{
    double largest = 0.0;
    for (int i = 0; i < kTerms; ++i)
        for (int j = 0; j < kTerms; ++j)
            largest = std::max(largest, std::fabs(m[i][j]));
    // Below this a pivot is rounding noise: the samples do not determine every coefficient.
    const double tiny = largest * 1e-13;

    for (int i = 0; i < kTerms; ++i) {
        // Partial pivoting on the matrix as it stands at this step, not only as first built.
        int pivot = i;
        for (int r = i + 1; r < kTerms; ++r)
            if (std::fabs(m[r][i]) > std::fabs(m[pivot][i]))
                pivot = r;
        if (pivot != i)
            for (int j = 0; j <= kTerms; ++j)
                std::swap(m[i][j], m[pivot][j]);
        if (!(std::fabs(m[i][i]) > tiny)) {
            std::fill(c, c + kTerms, std::numeric_limits<double>::quiet_NaN());
            return;
        }
        const double d = m[i][i];
        for (int j = i + 1; j <= kTerms; ++j)
            m[i][j] /= d;
        m[i][i] = 1.0;
        for (int r = i + 1; r < kTerms; ++r) {
            const double f = m[r][i];
            for (int j = i + 1; j <= kTerms; ++j)
                m[r][j] -= f * m[i][j];
            m[r][i] = 0.0;
        }
    }
    for (int r = kTerms - 1; r >= 0; --r) {
        double v = m[r][kTerms];
        for (int k = r + 1; k < kTerms; ++k)
            v -= m[r][k] * c[k];
        c[r] = v;
    }
}

void CPolyFit::FitPeak(int n, const double* x, const double* y)
{
    // Powers up to 12 of raw Z positions (thousands of pulses) leave the normal matrix far beyond
    // double precision; fitting on positions centred and scaled to -1..1 keeps it well conditioned.
    const double first = x[0];
    const double last = x[n - 1];
    const double centre = 0.5 * (first + last);
    const double halfSpan = 0.5 * (last - first);
    const double scale = halfSpan > 0.0 ? halfSpan : 1.0;

    double m[kTerms][kTerms + 1] = {};
    for (int k = 0; k < n; ++k) {
        const double u = (x[k] - centre) / scale;
        double powers[2 * kDegree + 1];
        powers[0] = 1.0;
        for (int p = 1; p <= 2 * kDegree; ++p)
            powers[p] = powers[p - 1] * u;
        for (int i = 0; i < kTerms; ++i) {
            for (int j = 0; j < kTerms; ++j)
                m[i][j] += powers[i + j];
            m[i][kTerms] += powers[i] * y[k];
        }
    }
    double c[kTerms];
    Solve(m, c);

    char line[96];
    for (double t = first; t < last; t += 1.0) {
        const double u = (t - centre) / scale;
        double f = 0.0;
        for (int k = kDegree; k >= 0; --k)
            f = f * u + c[k];
        if (f > m_peakY) {
            m_peakX = t;
            m_peakY = f;
        }
        std::snprintf(line, sizeof line, "%lld, %lld\n", RoundForLog(t), RoundForLog(f));
        WriteLog(line);
    }

    if (m_peakX <= first || m_peakX >= last) {
        m_peakX = (first + last) * 0.5;
        std::snprintf(line, sizeof line, "### range error. set to x = %lld ###\n", RoundForLog(m_peakX));
        WriteLog(line);
    }
}
