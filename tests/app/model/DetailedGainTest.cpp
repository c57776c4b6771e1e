// Detailed gains keep their hundredths across every file that holds them: the presets in the
// settings file, the channel-settings file and the experiment file's conditions.
#include "ExperimentDoc.h"
#include "XmlFileReader.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using tevok::test::SandboxDir;

namespace {

// Removes what an earlier run left, so a load cannot pass on old values when a save wrote nothing.
// A missing file is no error for remove.
std::string PathOf(const std::string& name)
{
    std::filesystem::create_directories(SandboxDir() + "/gains");
    const std::string path = SandboxDir() + "/gains/" + name;
    std::filesystem::remove(path);
    return path;
}

// Every condition the presets file holds.
std::vector<CObCondition*> Conditions(CExperimentDoc& doc)
{
    // The order is fixed, so one index means the same condition in two documents. The 3 x 3 x (2 +
    // 3) + 2 = 47 pointers lead into doc and are good only while it lives.
    std::vector<CObCondition*> all;
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c) {
            for (int t = 0; t < 2; ++t)
                all.push_back(&doc.presets[o][c][t]);
            for (int l = 0; l < 3; ++l)
                all.push_back(&doc.levelPresets[o][c][l]);
        }
    all.push_back(&doc.afCondition);
    all.push_back(&doc.afBinCondition);
    return all;
}

TEST(DetailedGain, EveryHundredthSurvivesThePresetsFileUnchanged)
{
    const std::string file = PathOf("presets.ini");
    CExperimentDoc doc;
    const std::size_t count = Conditions(doc).size();
    // 1.00 .. 45.99 in batches, one batch per save and load.
    for (int first = 100; first < 4600; first += static_cast<int>(count)) {
        // Counts in hundredths: the first batch holds 1.00 to 1.46. The last starts at 45.65,
        // reaches 45.99 at i = 34 and repeats it for the remaining twelve conditions.
        for (std::size_t i = 0; i < count; ++i)
            Conditions(doc)[i]->detailedgain = std::min(first + static_cast<int>(i), 4599) / 100.0;
        ASSERT_TRUE(doc.SavePresets(file));
        CExperimentDoc read;
        read.LoadPresets(file);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(Conditions(read)[i]->detailedgain, Conditions(doc)[i]->detailedgain) << "condition " << i;
        // A second start and close must not move them either.
        ASSERT_TRUE(read.SavePresets(file));
        // Compared with doc again, not with read, so a drift over two passes counts against the
        // first values.
        CExperimentDoc again;
        again.LoadPresets(file);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(Conditions(again)[i]->detailedgain, Conditions(doc)[i]->detailedgain) << "condition " << i;
    }
}

TEST(DetailedGain, ChannelSettingsAndExperimentConditionsKeepTheirHundredths)
{
    // Many hundredths have no exact double: 4.35 * 100 comes out just below 435, so truncating on
    // the way would turn it into 4.34. Hence the exact comparisons.
    const double gains[] = {1.16, 1.13, 2.01, 4.35, 9.95, 16.1, 32.2, 45.99, 2.55};
    CExperimentDoc doc;
    for (int o = 0; o < 3; ++o)
        for (int c = 0; c < 3; ++c)
            doc.presets[o][c][0].detailedgain = gains[o * 3 + c];
    const std::string path = PathOf("channels.xml");
    ASSERT_EQ(doc.SaveChannelSettings(path, 0, 0, 0), 1);
    CObCondition read[9];
    ASSERT_EQ(CXmlFileReader::LoadChannelSettings(path, read, 9, doc), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(read[i].detailedgain, gains[i]) << i;

    // The experiment file's condition reader.
    for (int k = 100; k < 4600; ++k) {
        char text[16];
        // The padding matters: 105 has to become 1.05, not 1.5.
        std::snprintf(text, sizeof text, "%d.%02d", k / 100, k % 100);
        CObCondition c;
        CXmlFileReader::ReadConditionValue("detailedgain", text, c, 0, 8);
        // The division yields the double nearest to the decimal text, so a correctly rounded parse
        // matches it exactly.
        ASSERT_EQ(c.detailedgain, k / 100.0) << text;
    }
}

} // namespace
