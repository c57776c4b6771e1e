// Least-squares polynomial of degree 6 through a focus curve, and the position where it peaks.
#pragma once

#include <string>

class CPolyFit {
public:
    static constexpr int kDegree = 6;
    static constexpr int kTerms = kDegree + 1;

    CPolyFit() = default;
    virtual ~CPolyFit() = default;

    // n >= 1 samples, positions ascending. Scans the fitted curve in steps of one unit from x[0] up to
    // (not including) x[n-1], logging every step; a peak not strictly inside the range becomes the
    // range's middle.
    void FitPeak(int n, const double* x, const double* y);
    // Solves the augmented system (normal matrix, right-hand side in column kTerms) in place. A
    // singular system gives coefficients that are not numbers.
    static void Solve(double matrix[kTerms][kTerms + 1], double coefficients[kTerms]);

    double PeakX() const { return m_peakX; }
    double PeakY() const { return m_peakY; }

protected:
    // One line of the autofocus log.
    virtual void WriteLog(const std::string& line);

private:
    double m_peakX = 0.0;
    double m_peakY = 0.0;
};
