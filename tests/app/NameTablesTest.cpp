/*
 * Checks the lookup and conversion functions of NameTables.h: exposure steps, capture waits,
 * resolutions, lamp levels, objectives, field of view and stage units. Most tests run a table of
 * cases through the functions, with a SCOPED_TRACE naming the failing row. Results depend on two
 * pieces of state outside the tests: g_settings, which the fixture puts back to defaults around
 * each test, and the objective table, which the fixture leaves alone. A test about objectives
 * therefore has to call InitObjectiveTable before its first lookup.
 */
#include "NameTables.h"

#include "Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NameTablesTest : public testing::Test {
protected:
    // The settings are global to the process, so rates or waits changed by one test would
    // otherwise reach the next.
    void SetUp() override { g_settings.Replace(AppSettings{}); }
    void TearDown() override { g_settings.Replace(AppSettings{}); }
};

TEST_F(NameTablesTest, ExposureStepsByIndex)
{
    // Steps run from 9 to 39; the neighbours 8 and 40 and the index -1 give empty names and zero
    // times. The exact time is cut to whole milliseconds, so 1/7s is 142 (from 142.86), while the
    // preset is a separate value, here 200.
    const struct {
        int index;
        const char* name;
        int ms;
        const char* presetName;
        int presetMs;
        int estimate;
        int estimateShort;
    } cases[] = {
        {8, "", 0, "", 0, 0, 0},
        {9, "30s", 30000, "30s", 30000, 90000, 31000},
        {18, "1.5s", 1500, "1.5s", 1500, 6000, 2500},
        {19, "1s", 1000, "1s", 1000, 4000, 2000},
        {20, "1/1.5s", 666, "750ms", 750, 3000, 1500},
        {25, "1/7s", 142, "200ms", 200, 1800, 1000},
        {29, "1/30s", 33, "50ms", 50, 1500, 1000},
        {38, "1/700s", 1, "2ms", 2, 1500, 1000},
        {39, "1/1000s", 1, "1ms", 1, 1500, 1000},
        {40, "", 0, "", 0, 0, 0},
        {-1, "", 0, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetExposureName(c.index), c.name);
        EXPECT_EQ(GetExposureMs(c.index), c.ms);
        EXPECT_EQ(GetExposureNameMs(c.index), c.presetName);
        EXPECT_EQ(GetExposureMsAlt(c.index), c.presetMs);
        EXPECT_EQ(GetExposureEstimateMs(c.index), c.estimate);
        EXPECT_EQ(GetExposureEstimateShortMs(c.index), c.estimateShort);
    }
}

TEST_F(NameTablesTest, EveryStepNameFindsItsOwnIndex)
{
    // Lookup by name has to be the inverse of GetExposureName, so no two steps may share a name,
    // even where their times agree: 1/700s and 1/1000s are both 1 ms.
    for (int index = 9; index <= 39; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(FindExposureIndex(GetExposureName(index)), index);
    }
    // Matching is exact: case, inner and trailing spaces and the unit all count. "750ms" fails
    // because it is a preset name, while the step at index 20 is called "1/1.5s".
    for (const char* text : {"1 s", "1S", "750ms", "", "1/1000", "30s "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FindExposureIndex(text), -1);
    }
}

TEST_F(NameTablesTest, CaptureTimesAddTheConfiguredWaits)
{
    g_settings.Change([&](AppSettings& s) { s.CAPTURE_TIMEOUT = 3000; });
    g_settings.Change([&](AppSettings& s) { s.TRIGGER_WAIT = 250; });
    // Step 19 is 1000 ms, plus the timeout of 3000. An index without a step stays 0 and gets no
    // timeout added.
    EXPECT_EQ(GetCaptureExposureMs(19), 4000);
    EXPECT_EQ(GetCaptureExposureMs(40), 0);
    EXPECT_EQ(AddCaptureTimeout(123), 3123);
    EXPECT_EQ(GetTriggeredCaptureMs(21), 500 + 250 + 800);
    EXPECT_EQ(GetTriggeredCaptureMs(8), 0);

    // The sum is the exposure plus TRIGGER_WAIT plus 800, without CAPTURE_TIMEOUT: 1 + 250 + 800 =
    // 1051. Exposures of 0 or less and those above 30000 give 0.
    const struct {
        int ms;
        int expected;
    } cases[] = {{0, 0}, {-5, 0}, {1, 1051}, {30000, 31050}, {30001, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(AddTriggeredCaptureWait(c.ms), c.expected);
    }

    // New settings must count at the next call: 30000 + 1000 = 31000 and 100 + 1 + 800 = 901.
    g_settings.Change([&](AppSettings& s) { s.CAPTURE_TIMEOUT = 1000; });
    g_settings.Change([&](AppSettings& s) { s.TRIGGER_WAIT = 1; });
    EXPECT_EQ(GetCaptureExposureMs(9), 31000);
    EXPECT_EQ(AddTriggeredCaptureWait(100), 901);
}

TEST_F(NameTablesTest, ResolutionNamesAndCodes)
{
    // Codes 0 and 1, like 3 and 4, differ in binning only, so they share an image size but keep
    // distinct names.
    const struct {
        int code;
        const char* name;
        const char* size;
    } cases[] = {
        {-1, "", ""},
        {0, "800 x 600", "800 x 600"},
        {1, "800 x 600 Binning", "800 x 600"},
        {2, "1600 x 1200", "1600 x 1200"},
        {3, "640 x 480", "640 x 480"},
        {4, "640 x 480 Binning", "640 x 480"},
        {5, "1280 x 960", "1280 x 960"},
        {6, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetResolutionName(c.code), c.name);
        EXPECT_EQ(GetImageSizeName(c.code), c.size);
        // An empty name cannot lead back to its code: the lookup answers -1 for it, which would
        // not match code 6.
        if (*c.name != '\0') {
            EXPECT_EQ(FindResolutionCode(c.name), c.code);
        }
    }
    EXPECT_EQ(FindResolutionCode(""), -1);
    EXPECT_EQ(FindResolutionCode("800x600"), -1);
    EXPECT_EQ(FindResolutionCode("640 x 480 binning"), -1);
    // For tones, an unknown name gives 8, not the -1 of the other lookups.
    EXPECT_EQ(FindToneIndex("anything"), 8);
}

TEST_F(NameTablesTest, LampLevelNamesFollowTheLampUnit)
{
    // Unit 0 maps levels to percentages and has no name for 0 or 7; unit 1 prints the number as it
    // is, negative ones included.
    const struct {
        int unit;
        int level;
        const char* name;
    } cases[] = {
        {0, 1, "3%"}, {0, 4, "25%"}, {0, 6, "100%"}, {0, 0, ""},    {0, 7, ""},
        {1, 1, "1"},  {1, 7, "7"},   {1, 0, "0"},    {1, -2, "-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " level " << c.level);
        g_settings.Change([&](AppSettings& s) { s.UNIT_EPI_LAMP = c.unit; });
        EXPECT_EQ(GetEpiLampLevelName(c.level), c.name);
    }
}

TEST_F(NameTablesTest, ObjectivesByNosepieceKind)
{
    InitObjectiveTable(1); // low-magnification nosepiece connected
    // Kinds 0 and 1 are fixed sets, 20/40/80 and 10/20/40. Kinds 2 and -1 follow the table chosen
    // by InitObjectiveTable, here the low one. An objective outside 1 to 3 gives 0 and "0x", not
    // an empty name.
    const struct {
        int objective;
        int kind;
        int magnification;
        const char* name;
    } cases[] = {
        {1, 0, 20, "20x"},  {2, 0, 40, "40x"}, {3, 0, 80, "80x"}, {1, 1, 10, "10x"},
        {2, 1, 20, "20x"},  {3, 1, 40, "40x"}, {1, 2, 10, "10x"}, {3, 2, 40, "40x"},
        {3, -1, 40, "40x"}, {0, 0, 0, "0x"},   {4, 1, 0, "0x"},   {0, 2, 0, "0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "objective " << c.objective << " kind " << c.kind);
        EXPECT_EQ(GetObjectiveMagnification(c.objective, c.kind), c.magnification);
        EXPECT_EQ(GetObjectiveName(c.objective, c.kind), c.name);
    }

    // With 0, kind 2 switches to the 20/40/80 set; the 5 below shows that a nonzero argument other
    // than 1 selects the low set too.
    InitObjectiveTable(0);
    EXPECT_EQ(GetObjectiveName(3, 2), "80x");
    EXPECT_EQ(GetObjectiveMagnification(1, 2), 20);
    InitObjectiveTable(5);
    EXPECT_EQ(GetObjectiveMagnification(1, 2), 10);
}

TEST_F(NameTablesTest, FindObjectiveIndexAcceptsNameOrBareMagnification)
{
    InitObjectiveTable(0);
    // The same text means different objectives by kind: "40" is the third of 10/20/40 but the
    // second of 20/40/80. Kind 2 uses the latter set after the call above.
    const struct {
        const char* text;
        int kind;
        int objective;
    } cases[] = {
        {"40", 1, 3}, {"40x", 1, 3}, {"40", 0, 2},   {"10x", 1, 1}, {"10x", 0, -1},
        {"20", 2, 1}, {"80x", 2, 3}, {"40X", 0, -1}, {"x", 0, -1},  {"", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" kind " << c.kind);
        EXPECT_EQ(FindObjectiveIndex(c.text, c.kind), c.objective);
    }
}

TEST_F(NameTablesTest, FieldOfViewRoundsTiesToEven)
{
    g_settings.Change([&](AppSettings& s) { s.RATE_XY = 0.95; });
    // Scaling works on the unrounded size. Camera 12 at 80 has a height of 81.5, shown as 82; 81.5
    // x 0.95 = 77.4 gives 77, whereas 82 x 0.95 = 77.9 would give 78.
    const struct {
        int camera;
        int magnification;
        int width;
        int height;
        double scaledWidth;
        double scaledHeight;
    } cases[] = {
        {0, 20, 370, 278, 352.0, 264.0}, // 351.5 and 264.1
        {12, 40, 217, 163, 206.0, 155.0}, // 206.15 and 154.85
        {13, 40, 217, 163, 206.0, 155.0},
        {0, 80, 92, 70, 88.0, 66.0}, // 92.5 and 69.5: ties to even
        {12, 80, 108, 82, 103.0, 77.0}, // 108.5 and 81.5
        {0, 16, 462, 348, 439.0, 330.0}, // 462.5 and 347.5
        {11, 10, 740, 556, 703.0, 528.0},
        // a magnification read from a file as 0 or less: no field of view rather than a division by it
        {0, 0, 0, 0, 0.0, 0.0},
        {12, -10, 0, 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << " at " << c.magnification);
        // Starting from -1 proves that the call writes both outputs, even where the expected
        // result is 0.
        int width = -1;
        int height = -1;
        GetFieldOfView(c.camera, c.magnification, width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        double scaledWidth = -1.0;
        double scaledHeight = -1.0;
        GetFieldOfViewScaled(c.camera, c.magnification, scaledWidth, scaledHeight);
        EXPECT_DOUBLE_EQ(scaledWidth, c.scaledWidth);
        EXPECT_DOUBLE_EQ(scaledHeight, c.scaledHeight);
    }

    // 0.5 x 740 = 370 exactly, 0.5 x 555 = 277.5: a tie in the scaled value as well
    g_settings.Change([&](AppSettings& s) { s.RATE_XY = 0.5; });
    double scaledWidth = 0.0;
    double scaledHeight = 0.0;
    GetFieldOfViewScaled(0, 10, scaledWidth, scaledHeight);
    EXPECT_DOUBLE_EQ(scaledWidth, 370.0);
    EXPECT_DOUBLE_EQ(scaledHeight, 278.0);
}

TEST_F(NameTablesTest, StageUnitConversions)
{
    g_settings.Change([&](AppSettings& s) { s.RATE_XY = 0.95; });
    g_settings.Change([&](AppSettings& s) { s.RATE_Z = 0.05; });
    EXPECT_DOUBLE_EQ(PulsesToMicronsXY(100), 95.0);
    EXPECT_DOUBLE_EQ(PulsesToMicronsXY(-20), -19.0);
    EXPECT_DOUBLE_EQ(PulsesToMicronsZ(3000), 150.0);
    EXPECT_EQ(MicronsToPulsesZ(1.0), 20);
    EXPECT_EQ(MicronsToPulsesZ(-1.0), -20);
    EXPECT_EQ(MicronsToPulsesXY(95.0), 100);

    g_settings.Change([&](AppSettings& s) { s.RATE_XY = 1.0; });
    g_settings.Change([&](AppSettings& s) { s.RATE_Z = 0.5; });
    // Pulses are microns divided by the rate, with ties going to the even number: 2.5 / 1.0 gives
    // 2 and 3.5 gives 4, while on Z 1.25 / 0.5 = 2.5 gives 2.
    const struct {
        double microns;
        int xy;
        int z;
    } cases[] = {{2.5, 2, 5}, {3.5, 4, 7}, {-2.5, -2, -5}, {0.25, 0, 0}, {0.75, 1, 2}, {1.25, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microns);
        EXPECT_EQ(MicronsToPulsesXY(c.microns), c.xy);
        EXPECT_EQ(MicronsToPulsesZ(c.microns), c.z);
    }
}

} // namespace
