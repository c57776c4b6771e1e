// Range variants: clamping, the snap grid, grid positions and limit checks.
#include "framework/ZelParamRange.h"

#include "Variants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tevok::test::VarI4;

using LongRange = CZelParamImplRange<LONG, VT_I4>;

} // namespace

TEST(ZelParamRange, SnapClampsAndSnapsToTheGrid)
{
    struct Case {
        LONG first, last, step, value;
        LONG snapped, position;
        HRESULT hr;
    };
    // Positions count from 1 at the lower bound, whichever order the bounds are given in. For 7
    // with step 4 the lower point is 4 at position 2; the remainder 3 is more than half a step, so
    // the value becomes 8 while the position stays 2. A clamped value stays on the bound without
    // snapping, so 11 gives 10. Step 0 means no grid and position 0.
    const Case cases[] = {
        {0, 10, 4, 5, 4, 2, S_OK},
        {0, 10, 4, 6, 4, 2, S_OK}, // half-way goes down
        {0, 10, 4, 7, 8, 2, S_OK}, // the lower grid point's position even when moved up
        {0, 10, 4, 10, 8, 3, S_OK},
        {0, 10, 4, 11, 10, 3, ZELPARAM_S_CLAMPED},
        {0, 10, 4, -1, 0, 1, ZELPARAM_S_CLAMPED},
        {0, 10, 6, 10, 12, 2, S_OK}, // the grid point above may lie beyond the bound
        {100, 0, 10, 35, 30, 4, S_OK},
        {100, 0, 10, 36, 40, 4, S_OK},
        {100, 0, 10, -5, 0, 1, ZELPARAM_S_CLAMPED},
        {0, 10, 0, 7, 7, 0, S_OK},
        {0, 10, 0, 12, 10, 0, ZELPARAM_S_CLAMPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " step " << c.step << " value " << c.value);
        LongRange range(c.first, c.last, c.step);
        VARIANT v = VarI4(c.value);
        LONG position = -1;
        EXPECT_EQ(range.Snap(&v, &position), c.hr);
        EXPECT_EQ(v.vt, VT_I4);
        EXPECT_EQ(v.lVal, c.snapped);
        EXPECT_EQ(position, c.position);
    }
}

TEST(ZelParamRange, SnapOfDoublesAndNarrowTypes)
{
    CZelParamImplRange<double, VT_R8> real(0.0, 1.0, 0.25);
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = 0.4;
    EXPECT_EQ(real.Snap(&v, nullptr), S_OK);
    // 0.4 is 0.15 above the grid point 0.25, more than half the step of 0.25, so it moves up to
    // 0.5.
    EXPECT_DOUBLE_EQ(v.dblVal, 0.5);

    VARIANT nan{};
    nan.vt = VT_R8;
    // NaN compares false with both bounds, so clamping alone would let it through; it needs a
    // refusal of its own, as a value and as a step.
    nan.dblVal = std::nan("");
    EXPECT_EQ(real.Snap(&nan, nullptr), E_INVALIDARG);
    EXPECT_EQ(real.put_Step(nan), ZELPARAM_E_RANGELIMITS);

    // The grid point above cannot go beyond what the type holds.
    CZelParamImplRange<char, VT_I1> narrow(0, 127, 50);
    VARIANT c{};
    c.vt = VT_I1;
    c.cVal = 126;
    // The grid points are 0, 50 and 100. 126 is 26 above 100, more than half a step, so it would
    // move to 150, which is cut to 127.
    EXPECT_EQ(narrow.Snap(&c, nullptr), S_OK);
    EXPECT_EQ(c.cVal, 127);
}

TEST(ZelParamRange, GetNthValueWalksTheGrid)
{
    struct Case {
        LONG step, position;
        LONG value;
        HRESULT hr;
    };
    const Case cases[] = {
        {4, 1, 0, S_OK},
        {4, 3, 8, S_OK},
        {4, 4, 8, ZELPARAM_S_CLAMPED},
        {4, 100, 8, ZELPARAM_S_CLAMPED},
        {0, 1, 0, ZELPARAM_E_NOGRID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " position " << c.position);
        // The bounds are given in reverse, yet position 1 is 0: the walk starts at the lower
        // bound. Position 4 would be 12, beyond 10, so the last grid point, 8, is returned as
        // clamped.
        LongRange range(10, 0, c.step);
        VARIANT v{};
        EXPECT_EQ(range.GetNthValue(c.position, &v), c.hr);
        EXPECT_EQ(v.vt, VT_I4);
        if (c.hr != ZELPARAM_E_NOGRID) {
            EXPECT_EQ(v.lVal, c.value);
        }
    }
    LongRange range(0, 10, 4);
    VARIANT v{};
    EXPECT_EQ(range.GetNthValue(0, &v), ZELPARAM_S_CLAMPED);
    EXPECT_EQ(v.vt, VT_I4);
}

TEST(ZelParamRange, LimitChangesThatMakeTooManyPointsAreRefused)
{
    LongRange range(0, 10, 1);
    // (last - first) / step reaching 2^31 - 1 is refused; the range stays as it was.
    EXPECT_EQ(range.put_First(VarI4(10 - 2147483647)), ZELPARAM_E_RANGELIMITS);
    EXPECT_EQ(range.m_first, 0);
    EXPECT_EQ(range.put_First(VarI4(10 - 2147483646)), S_OK);
    EXPECT_EQ(range.put_Last(VarI4(20)), ZELPARAM_E_RANGELIMITS);
    EXPECT_EQ(range.m_last, 10);

    // A negative step would let snapping leave the grid.
    EXPECT_EQ(range.put_Step(VarI4(-2)), ZELPARAM_E_RANGELIMITS);
    EXPECT_EQ(range.m_step, 1);
    // Step 0 removes the grid and with it the limit on the number of points, so the widest last
    // bound is accepted next.
    EXPECT_EQ(range.put_Step(VarI4(0)), S_OK);
    EXPECT_EQ(range.put_Last(VarI4(2147483647)), S_OK); // no grid, no limit

    LongRange reset(3, 7, 2);
    // Restores the default range of 0 to 100 without a grid, not the values given at construction.
    reset.Reset();
    EXPECT_EQ(reset.m_first, 0);
    EXPECT_EQ(reset.m_step, 0);
    EXPECT_EQ(reset.m_last, 100);
}
