// The register state codes of the setting panel, rule by rule and in their order.
#include "RegisterRules.h"

#include "model/ExperimentDoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Inputs that pass each rule, so that a case changes just what it is about. The stack would reach
// from 1000 - 2 * 10 = 980 to 1020, well inside 0 to 2000.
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

// The code names the first rule that fails, and 0 means registration is allowed. The cases cover
// both sides of each limit, so a rule that is moved or loosened by one step shows up here.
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
             // Changing the selected point adds none, so the full list does not stand in the way.
             in.pointSelected = true;
         },
         0},
        {"Z-stack below the lower limit",
         [](RegisterInputs& in) {
             in.zstackAdd = true;
             // The lowest plane, 980, falls below 990.
             in.zLower = 990;
         },
         4},
        {"Z-stack just inside both limits",
         [](RegisterInputs& in) {
             in.zstackAdd = true;
             // The limits equal the outermost planes, 980 and 1020, which shows that both limits
             // are inclusive.
             in.zLower = 980;
             in.zUpper = 1020;
         },
         0},
        {"Z-stack above the upper limit",
         [](RegisterInputs& in) {
             in.zstackAdd = true;
             // One below the highest plane at 1020 is enough to refuse.
             in.zUpper = 1019;
         },
         4},
        {"Z range checked only with Z-stack registration", [](RegisterInputs& in) { in.zUpper = 10; }, 0},
        {"stream with Z-stack",
         [](RegisterInputs& in) {
             in.stream = true;
             in.zstackAdd = true;
             // The base inputs have three points, which a stream does not allow; an empty list
             // keeps that rule out of the stream cases about something else.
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
             // The base value of 100 passes, as the stream case with a selected point shows.
             in.detailedMs = 1000;
         },
         6},
        {"stream with exposure index 19",
         [](RegisterInputs& in) {
             in.stream = true;
             in.points = 0;
             // With this unit the exposure index decides instead of the milliseconds, which stay
             // at the passing 100. Index 19 is still refused and 20 is the first accepted here.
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
             // A stream takes one point, so that point may be changed but no second one added.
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
             // wideFieldShown keeps its default here, and the unregistrable area then does not
             // count.
             in.wideFieldRegistrable = false;
         },
         0},
        {"the first failing rule wins",
         [](RegisterInputs& in) {
             in.exposureMode = 0;
             // On its own this would give 3; the exposure rule is checked earlier and its 2 is
             // returned.
             in.points = 99;
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case, so that no change carries over.
        RegisterInputs in = Allowed();
        c.change(in);
        EXPECT_EQ(ComputeRegisterState(in), c.code);
    }
}

// A new point takes one condition per used objective and channel, in objective then channel order,
// with its planes around the preset's Z.
TEST(RegisterRules, RegisteredPointConditionsAndPlanes)
{
    CExperimentDoc doc;
    // Two objectives and two channels give four conditions. The flags used here come out as
    // objectives 1 and 3 and channels 1 and 3.
    doc.info.useNosepieceL = 1;
    doc.info.useNosepieceH = 1;
    doc.info.usePh = 1;
    doc.info.useFL2 = 1;
    // High objective, FL2: a preset with its own Z; the others follow the stage.
    doc.presets[2][2][0].fixedZ = 1;
    // Presets are indexed from 0 by objective and channel, so [2][2] belongs to objective 3 with
    // channel 3.
    doc.presets[2][2][0].pointZ = 1500;
    // A leftover value without fixedZ; it must be replaced by the stage's 1000 and not be used for
    // the planes.
    doc.presets[0][0][0].pointZ = 7;

    RegisterPosition at;
    at.x = 100;
    at.y = 200;
    at.z = 1000;
    at.dish = 3;
    at.objective = 3;
    at.channel = 3;
    at.zstackAdd = true;
    at.step = 10;
    at.down = 2;
    at.up = 2;
    CPointInfo point;
    // The result is the Z of the current objective and channel. That is 3 and 3 here, whose preset
    // holds its own 1500, so it differs from the stage's 1000.
    EXPECT_EQ(BuildRegisteredPoint(doc, at, point), 1500);

    EXPECT_EQ(point.pointX, 100);
    EXPECT_EQ(point.pointY, 200);
    // The point itself keeps the stage's Z, although one of its conditions is centred on 1500.
    EXPECT_EQ(point.pointZ, 1000);
    EXPECT_EQ(point.pointDish, 3);
    const struct {
        int objective, filter;
        std::vector<int> planes;
    } expected[] = {
        {1, 1, {980, 990, 1000, 1010, 1020}},
        {1, 3, {980, 990, 1000, 1010, 1020}},
        {3, 1, {980, 990, 1000, 1010, 1020}},
        {3, 3, {1480, 1490, 1500, 1510, 1520}},
    };
    ASSERT_EQ(point.conditions.GetSize(), 4);
    // Tones and mixed tones run parallel to the conditions, one entry for each.
    EXPECT_EQ(point.tones.GetSize(), 4);
    EXPECT_EQ(point.mixTones.GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CObCondition& c = point.conditions[i];
        EXPECT_EQ(c.objective, expected[i].objective);
        EXPECT_EQ(c.filter, expected[i].filter);
        std::vector<int> planes;
        for (int k = 0; k < c.zStack.GetSize(); ++k) {
            // Planes run upwards from Z - down * step to Z + up * step: 1500 - 20 = 1480 up to
            // 1520 for the last condition.
            planes.push_back(c.zStack[k].zstack);
            EXPECT_EQ(c.zStack[k].saturation, 0);
        }
        EXPECT_EQ(planes, expected[i].planes);
        EXPECT_EQ(c.zstack_registration, 2);
        EXPECT_EQ(c.zstack_focus, 2);
    }
    // A preset without its own Z now holds the stage's.
    EXPECT_EQ(doc.presets[0][0][0].pointZ, 1000);
    EXPECT_EQ(doc.presets[2][2][0].pointZ, 1500);

    // Without a Z-stack one plane; a current channel the plan does not use leaves the stage's Z.
    at.zstackAdd = false;
    at.channel = 2;
    // The same point is filled a second time. Its conditions must number four again and not eight,
    // so the earlier ones are replaced.
    EXPECT_EQ(BuildRegisteredPoint(doc, at, point), 1000);
    ASSERT_EQ(point.conditions.GetSize(), 4);
    EXPECT_EQ(point.conditions[0].zStack.GetSize(), 1);
    EXPECT_EQ(point.conditions[0].zstack_registration, 0);
}

} // namespace
