// A presets save is one replacement of the settings file, and a failed one is reported.
#include "ExperimentDoc.h"

#include "../SaveProcess.h"
#include "TestSandbox.h"
#include "win/AtomicFile.h"
#include "win/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace tevok::test;

namespace {

// Each variable switches its test into the role of the saving process, and its value is the path
// of the settings file to save to.
constexpr const char* kTracedSave = "TEVOK_TEST_TRACED_PRESETS_SAVE";
constexpr const char* kSaveLoop = "TEVOK_TEST_PRESETS_SAVE_LOOP";

// Each test passes its own name and so gets its own folder. The folder is created here, the file
// is not.
std::string PresetsPath(const std::string& name)
{
    const std::string folder = SandboxDir() + "/presets-save/" + name;
    std::filesystem::create_directories(folder);
    return folder + "/OlvanisQX.ini";
}

TEST(PresetsSave, OneSaveIsOneRenameOfTheFile)
{
    // The saving role must return before the checks below, or it would start a traced save of its
    // own.
    if (const char* path = std::getenv(kTracedSave)) {
        CExperimentDoc doc;
        doc.mode = 0;
        doc.afCondition.detailedgain = 2.25;
        ASSERT_TRUE(doc.SavePresets(path));
        return;
    }
    const std::string path = PresetsPath("traced");
    // Settings of the program's own are kept around the presets.
    ASSERT_TRUE(WritePrivateProfileString("FILTER", "FL1", "GFP", path.c_str()));
    // The whole list is compared, so a second rename or a different target fails as well as a
    // missing one.
    EXPECT_EQ(TracedRenameTargets(kTracedSave, path), std::vector<std::string>{path});
    char buffer[16];
    GetPrivateProfileString("FILTER", "FL1", "", buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(buffer, "GFP");
    GetPrivateProfileString("AF", "AF_DETAILEDGAIN", "", buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(buffer, "2.25");
}

// Every number of the presets set to one generation.
void SetGeneration(CExperimentDoc& doc, int generation)
{
    // Together the two loops stamp the same number into the level choices and the detailed times,
    // the values the kill test later collects.
    for (auto& level : doc.presetLevel)
        for (auto& channel : level)
            for (auto& mode : channel)
                mode = generation;
    for (auto& objective : doc.levelPresets)
        for (auto& channel : objective)
            for (auto& c : channel)
                c.detailedTime = generation;
}

TEST(PresetsSave, AKilledSaveLeavesTheOldFileOrTheNewNeverAMix)
{
    // This role has no normal end: it saves generation 1, 2, 3 and so on until it is killed or an
    // assertion fails. ReportSaved comes after SavePresets, so it reports only a save that
    // returned success.
    if (const char* path = std::getenv(kSaveLoop)) {
        ReportReplacements();
        CExperimentDoc doc;
        for (int generation = 1;; ++generation) {
            SetGeneration(doc, generation);
            ASSERT_TRUE(doc.SavePresets(path));
            ASSERT_TRUE(ReportSaved());
        }
    }
    const std::string path = PresetsPath("killed");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // The last argument runs from 1 to 5 twice over the ten rounds. The path stays the same,
        // so later rounds start from the file the previous kill left.
        ASSERT_TRUE(KillDuringSave(kSaveLoop, path, 1 + round % 5)) << "the saving child ended early";
        CExperimentDoc read;
        read.LoadPresets(path);
        std::set<int> values;
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 3; ++c) {
                values.insert(read.presetLevel[o][c][0]);
                values.insert(read.presetLevel[o][c][1]);
                for (int l = 0; l < 3; ++l)
                    values.insert(read.levelPresets[o][c][l].detailedTime);
            }
        // The set drops duplicates, so a file wholly from generation 4 gives one value and a mix
        // of 4 and 5 gives two. Which generation survived does not matter.
        EXPECT_EQ(values.size(), 1u) << "values of different saves in one file";
    }
}

TEST(PresetsSave, AFailedSaveIsReportedAndLeavesTheFileAsItWas)
{
    const std::string path = PresetsPath("failed");
    CExperimentDoc doc;
    ASSERT_TRUE(doc.SavePresets(path));
    const std::string before = ReadFileText(path);

    doc.afCondition.detailedgain = 3.5;
    // Stands for a disk that fills up before the new file is complete.
    win::AtomicFile::SetCommitHookForTest([](const std::string&) { return false; });
    // The result is stored so that the hook, which is shared static state, is removed before
    // anything is checked and cannot fail later saves.
    const bool saved = doc.SavePresets(path);
    win::AtomicFile::SetCommitHookForTest(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileText(path), before);

    EXPECT_FALSE(doc.SavePresets(SandboxDir() + "/no/such/folder/OlvanisQX.ini"));
    // The error code has to be read directly after the failed save, since another call may replace
    // it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

} // namespace
