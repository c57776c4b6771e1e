// The register state codes of the setting panel, rule by rule and in their order.
#include "RegisterRules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

RegisterInputs Allowed()
{
    RegisterInputs in;
    in.points = 3;
    in.z = 1000;
    in.zLower = 0;
    in.zUpper = 2000;
    in.step = 10;
    in.down = 2;
    in.up = 2;
    in.channels = 1;
    in.objectives = 1;
    in.detailedMs = 100;
    return in;
}

TEST(RegisterRules, CodesOfTheRules)
{
    const struct {
        const char* name;
        std::function<void(RegisterInputs&)> change;
        int code;
    } cases[] = {
        {"nothing wrong", [](RegisterInputs&) {}, 0},
        {"a capture runs", [](RegisterInputs& in) { in.editingAllowed = false; }, 1},
        {"automatic exposure", [](RegisterInputs& in) { in.exposureMode = 0; }, 2},
        {"98 points, a new one", [](RegisterInputs& in) { in.points = 98; }, 0},
        {"99 points, a new one", [](RegisterInputs& in) { in.points = 99; }, 3},
        {"99 points, the selected one changes",
         [](RegisterInputs& in) {
             in.points = 99;
             in.pointSelected = true;
         },
         0},
        {"Z-stack below the lower limit",
         [](RegisterInputs& in) {
             in.zstackAdd = true;
             in.zLower = 990;
         },
         4},
        {"Z-stack just inside both limits",
         [](RegisterInputs& in) {
             in.zstackAdd = true;
             in.zLower = 980;
             in.zUpper = 1020;
         },
         0},
        {"Z-stack above the upper limit",
         [](RegisterInputs& in) {
             in.zstackAdd = true;
             in.zUpper = 1019;
         },
         4},
        {"Z range checked only with Z-stack registration", [](RegisterInputs& in) { in.zUpper = 10; }, 0},
        {"stream with Z-stack",
         [](RegisterInputs& in) {
             in.stream = true;
             in.zstackAdd = true;
             in.points = 0;
         },
         5},
        {"stream with two channels",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 0;
             in.channels = 2;
         },
         6},
        {"stream with a 1000 ms exposure",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 0;
             in.detailedMs = 1000;
         },
         6},
        {"stream with exposure index 19",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 0;
             in.unitExposure = 1;
             in.exposureIndex = 19;
         },
         6},
        {"stream with exposure index 20",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 0;
             in.unitExposure = 1;
             in.exposureIndex = 20;
         },
         0},
        {"stream, a second point",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 1;
         },
         7},
        {"stream, the one point changes",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 1;
             in.pointSelected = true;
         },
         0},
        {"wide-field area not registrable",
         [](RegisterInputs& in) {
             in.registWideField = true;
             in.wideFieldShown = true;
             in.wideFieldRegistrable = false;
         },
         8},
        {"wide-field view hidden",
         [](RegisterInputs& in) {
             in.registWideField = true;
             in.wideFieldRegistrable = false;
         },
         0},
        {"the first failing rule wins",
         [](RegisterInputs& in) {
             in.exposureMode = 0;
             in.points = 99;
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterInputs in = Allowed();
        c.change(in);
        EXPECT_EQ(ComputeRegisterState(in), c.code);
    }
}

} // namespace
