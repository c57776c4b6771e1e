/*
 * Feeds sampled curves to the peak fit and checks the position and height it reports, together
 * with the lines it logs. Sample builds the x and y arrays, FitPeak takes them with their count,
 * and RecordingFit catches the log text, which shows how far the scan went and whether a range
 * error was reported. A fresh fit is made for every curve, so its lines belong to one run.
 */
#include "PolyFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class RecordingFit : public CPolyFit {
public:
    std::vector<std::string> lines;

protected:
    void WriteLog(const std::string& line) override { lines.push_back(line); }
};

struct Curve {
    std::vector<double> x, y;
};

template <typename F> Curve Sample(double first, double last, double step, F f)
{
    Curve c;
    // The slack of 1e-9 keeps the last position when repeated additions land just above it: 0 to
    // 10 by 1 gives 11 samples.
    for (double x = first; x <= last + 1e-9; x += step) {
        c.x.push_back(x);
        c.y.push_back(f(x));
    }
    return c;
}

TEST(PolyFit, ParabolaScannedInUnitSteps)
{
    const Curve c = Sample(0, 10, 1, [](double x) { return -(x - 5) * (x - 5) + 100; });
    RecordingFit fit;
    fit.FitPeak(int(c.x.size()), c.x.data(), c.y.data());
    EXPECT_DOUBLE_EQ(fit.PeakX(), 5.0);
    EXPECT_NEAR(fit.PeakY(), 100.0, 1e-6);
    ASSERT_EQ(fit.lines.size(), 10u); // t = 0..9; the last position is not evaluated
    EXPECT_EQ(fit.lines[0], "0, 75\n");
    EXPECT_EQ(fit.lines[5], "5, 100\n");
    EXPECT_EQ(fit.lines[9], "9, 84\n");
}

TEST(PolyFit, ScanStepsOneUnitNotOneSample)
{
    const Curve c = Sample(100, 140, 4, [](double x) { return 50 - std::fabs(x - 117); });
    RecordingFit fit;
    fit.FitPeak(int(c.x.size()), c.x.data(), c.y.data());
    // The 11 samples lie 4 apart, yet 40 lines are expected: 100 to 139 in unit steps, with 140
    // left out.
    ASSERT_EQ(fit.lines.size(), 40u);
    EXPECT_EQ(fit.lines.front().rfind("100, ", 0), 0u);
    EXPECT_EQ(fit.lines.back().rfind("139, ", 0), 0u);
    EXPECT_GT(fit.PeakX(), 100.0);
    EXPECT_LT(fit.PeakX(), 140.0);
}

TEST(PolyFit, RangeRule)
{
    struct Case {
        const char* name;
        double first, last, step;
        double (*f)(double);
        double peak;
        bool rangeError;
    };
    // Both negative cases use a constant -5 and differ in range: 0 lies inside -40 to 40 and
    // stands, but outside 100 to 140, where the middle, (100 + 140) / 2 = 120, is expected.
    const Case cases[] = {
        {"rising: last visited step stands", 0, 10, 1, [](double x) { return x + 1; }, 9, false},
        {"negative around 0: stays 0", -40, 40, 4, [](double) { return -5.0; }, 0, false},
        {"negative away from 0: middle", 100, 140, 4, [](double) { return -5.0; }, 120, true},
        {"too few samples: middle", 10, 20, 5, [](double x) { return x; }, 15, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Curve c = Sample(k.first, k.last, k.step, k.f);
        RecordingFit fit;
        fit.FitPeak(int(c.x.size()), c.x.data(), c.y.data());
        EXPECT_NEAR(fit.PeakX(), k.peak, 1e-9);
        // The empty check must come first, because back() on an empty vector is undefined.
        const bool logged = !fit.lines.empty() && fit.lines.back().rfind("### range error. set to x = ", 0) == 0;
        EXPECT_EQ(logged, k.rangeError);
        if (k.rangeError) {
            EXPECT_EQ(fit.lines.back(), "### range error. set to x = " + std::to_string(int(k.peak)) + " ###\n");
        }
    }
}

// Z positions of a real scan are thousands of pulses: the fit must still find the peak rather than fall
// back to the window's middle.
TEST(PolyFit, FindsPeakOfContrastCurveAtLargeZ)
{
    struct Case {
        double first, last, step, centre, width;
    };
    const Case cases[] = {
        {2850, 3150, 3, 3003.4, 90},
        {2900, 3100, 2, 2987.6, 60},
        {2960, 3040, 1, 3011.2, 30},
        {2700, 3300, 10, 3041.0, 160},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "peak " << k.centre << " in " << k.first << ".." << k.last);
        const Curve c = Sample(k.first, k.last, k.step, [&](double x) {
            const double d = (x - k.centre) / k.width;
            return 200.0 + 1000.0 * std::exp(-d * d);
        });
        RecordingFit fit;
        fit.FitPeak(int(c.x.size()), c.x.data(), c.y.data());
        // The tolerance of one unit covers centres between whole positions, such as 3003.4. The
        // true height is 200 + 1000 = 1200.
        EXPECT_NEAR(fit.PeakX(), k.centre, 1.0);
        EXPECT_NEAR(fit.PeakY(), 1200.0, 20.0);
    }
}

} // namespace
