/*
 * Checks how presets move between a document and an INI settings file: what loading leaves when
 * keys are absent, whether a save reads back equal, and how out-of-range text is limited. Each
 * test starts from a file path that has just been cleared, then loads into a document and compares
 * fields or whole conditions. Section names count from one while the arrays count from zero, so
 * SETTING_2_3 belongs to presets[1][2][0], LIVE_2_3 to presets[1][2][1] and SETTING_2_3_1 to
 * levelPresets[1][2][0].
 */
#include "ExperimentDoc.h"

#include "TestSandbox.h"

#include "win/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using tevok::test::SandboxDir;

namespace {

// Returns a path at which no file exists. Removing the old file matters because writing a key
// keeps the other keys already there, which would leak from one case into the next.
std::string SettingsFile(const std::string& name)
{
    std::filesystem::create_directories(SandboxDir() + "/presets");
    const std::string path = SandboxDir() + "/presets/" + name;
    std::filesystem::remove(path);
    return path;
}

void Put(const std::string& file, const char* section, const char* key, const char* value)
{
    WritePrivateProfileString(section, key, value, file.c_str());
}

} // namespace

TEST(Presets, AFileWithoutPresetsKeepsTheConstructorsValues)
{
    CExperimentDoc doc;
    CExperimentDoc fresh;
    // Moved away from 1.0 first, so the check below shows that loading sets the value rather than
    // leaving it alone.
    doc.presets[0][0][0].detailedgain = 3.0;
    doc.LoadPresets(SettingsFile("empty.ini"));
    EXPECT_EQ(doc.presets[0][0][0].detailedgain, 1.0) << "a missing detailed gain reads as 1.0";
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(doc.presets[o][c][1] == fresh.presets[o][c][1]);
            EXPECT_TRUE(doc.levelPresets[o][c][2] == fresh.levelPresets[o][c][2]);
        }
    EXPECT_TRUE(doc.afCondition == fresh.afCondition);
    EXPECT_EQ(doc.mode, 1);
}

TEST(Presets, SavedPresetsReadBackEqual)
{
    CExperimentDoc doc;
    // An empty file leaves mode at 1, so reading back 0 shows that the value came from the file.
    doc.mode = 0;
    doc.modeLive = 1;
    doc.presetLevel[2][1][1] = 2;
    doc.presets[0][0][0].light = 0;
    doc.presets[1][2][1].gain = 7;
    doc.presets[1][2][1].detailedgain = 12.5;
    doc.presets[2][0][0].resolution = 5;
    doc.levelPresets[0][1][2].detailedTime = 1234;
    doc.afBinCondition.light = 99;
    doc.afCondition.detailedgain = 3.25;
    const std::string file = SettingsFile("roundtrip.ini");
    doc.SavePresets(file);

    char buffer[16];
    // The return value is the number of characters copied without the terminator, so 4 is the
    // length of the fallback "none" and shows the key is absent.
    EXPECT_EQ(GetPrivateProfileString("SETTING_1_1", "LIGHT", "none", buffer, sizeof buffer, file.c_str()), 4u);
    EXPECT_STREQ(buffer, "none") << "a Ph light of 0 is not written";
    GetPrivateProfileString("SETTING_2_3", "DETAILEDGAIN", "", buffer, sizeof buffer, file.c_str());
    // This preset's gain was not changed above; 12.5 went to its live counterpart. The plain 1.0
    // is written with two decimals.
    EXPECT_STREQ(buffer, "1.00");

    CExperimentDoc read;
    // The file holds no light for this preset, so the reading document is given the same 0
    // beforehand for the comparison below to hold.
    read.presets[0][0][0].light = 0;
    read.LoadPresets(file);
    EXPECT_EQ(read.mode, 0);
    EXPECT_EQ(read.presetLevel[2][1][1], 2);
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c) {
            for (int t = 0; t < 2; ++t)
                EXPECT_TRUE(read.presets[o][c][t] == doc.presets[o][c][t]) << o << c << t;
            for (int l = 0; l < 3; ++l)
                EXPECT_TRUE(read.levelPresets[o][c][l] == doc.levelPresets[o][c][l]) << o << c << l;
        }
    EXPECT_TRUE(read.afCondition == doc.afCondition);
    EXPECT_TRUE(read.afBinCondition == doc.afBinCondition);
}

// A negative number wraps to a huge unsigned one and so ends at the upper limit, not the lower: -2
// for light becomes 4294967294 and reads as 6, and -1 for gain reads as 22.
TEST(Presets, ValuesAreClampedAsUnsignedNumbers)
{
    using Check = std::function<void(const CExperimentDoc&)>;
    // Each row writes one key and checks one field. The limits depend on more than the key: a
    // light of 0 stays 0 in LIVE_1_1 but becomes 1 in LIVE_1_2, and a gain of 47 in SETTING_1_2_1
    // reads as 45.99 with model 8 but 46.0 with model 13.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        int model;
        Check check;
    } cases[] = {
        {"SETTING_1_2", "DETAILEDGAIN", "0.5", 8,
         [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[0][1][0].detailedgain, 1.0); }},
        {"SETTING_1_2", "DETAILEDGAIN", "12.345", 8,
         [](const CExperimentDoc& d) { EXPECT_DOUBLE_EQ(d.presets[0][1][0].detailedgain, 12.34); }},
        {"SETTING_1_2", "DETAILEDGAIN", "47", 8,
         [](const CExperimentDoc& d) { EXPECT_DOUBLE_EQ(d.presets[0][1][0].detailedgain, 46.0); }},
        {"SETTING_1_2_1", "DETAILEDGAIN", "47", 8,
         [](const CExperimentDoc& d) { EXPECT_DOUBLE_EQ(d.levelPresets[0][1][0].detailedgain, 45.99); }},
        {"SETTING_1_2_1", "DETAILEDGAIN", "47", 13,
         [](const CExperimentDoc& d) { EXPECT_DOUBLE_EQ(d.levelPresets[0][1][0].detailedgain, 46.0); }},
        {"LIVE_1_2", "LIGHT", "0", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[0][1][1].light, 1); }},
        {"LIVE_1_1", "LIGHT", "0", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[0][0][1].light, 0); }},
        {"SETTING_3_3", "LIGHT", "-2", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[2][2][0].light, 6); }},
        {"SETTING_2_1", "EXPOSURE", "5", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[1][0][0].expTime, 9); }},
        {"SETTING_2_1", "EXPOSURE", "45", 8,
         [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[1][0][0].expTime, 39); }},
        {"SETTING_2_1", "RESOLUTION", "9", 8,
         [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[1][0][0].resolution, 5); }},
        {"SETTING_2_1", "GAIN", "-1", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[1][0][0].gain, 22); }},
        {"SETTING_2_1", "TONE", "3", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.presets[1][0][0].tone, 8); }},
        {"AF", "AF_BIN_LIGHT", "300", 8, [](const CExperimentDoc& d) { EXPECT_EQ(d.afBinCondition.light, 255); }},
        {"AF", "AF_DETAILEDEXPOSURE", "40000", 8,
         [](const CExperimentDoc& d) { EXPECT_EQ(d.afCondition.detailedTime, 30000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "/" << c.key << "=" << c.value);
        const std::string file = SettingsFile("clamp.ini");
        Put(file, c.section, c.key, c.value);
        CExperimentDoc doc;
        // The camera model has to be set before loading, because the gain limit is applied while
        // the file is read.
        doc.ccdModel = c.model;
        doc.LoadPresets(file);
        c.check(doc);
    }
}
