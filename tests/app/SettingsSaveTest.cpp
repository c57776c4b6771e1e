// A settings save is one replacement of the file: one rename, nothing mixed after a kill, and a
// failure its caller hears of.
#include "Settings.h"
#include "SettingsTable.h"

#include "SaveProcess.h"
#include "TestSandbox.h"
#include "win/AtomicFile.h"
#include "win/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace tevok::test;

namespace {

constexpr const char* kTracedSave = "TEVOK_TEST_TRACED_SETTINGS_SAVE";
constexpr const char* kSaveLoop = "TEVOK_TEST_SETTINGS_SAVE_LOOP";

std::string SettingsPath(const std::string& name)
{
    const std::string folder = SandboxDir() + "/settings-save/" + name;
    std::filesystem::create_directories(folder);
    return folder + "/OlvanisQX.ini";
}

// The saved rows that take any number as written: in a file of one generation they all hold it.
std::vector<const settings_table::SettingRow*> GenerationRows()
{
    std::vector<const settings_table::SettingRow*> rows;
    for (const auto& row : settings_table::Rows())
        if (row.saved && row.rule == settings_table::Rule::Int)
            rows.push_back(&row);
    return rows;
}

void SetGeneration(AppSettings& s, int generation)
{
    for (const auto* row : GenerationRows())
        std::visit(
            [&](auto ref) {
                using T = std::remove_reference_t<decltype(ref(s))>;
                if constexpr (std::is_integral_v<T>)
                    ref(s) = static_cast<T>(generation);
            },
            row->field);
}

TEST(SettingsSave, OneSaveIsOneRenameOfTheFile)
{
    if (const char* path = std::getenv(kTracedSave)) {
        // Every saved value differs from the file's (a save that changes nothing writes nothing).
        g_settings.Change([](AppSettings& s) { SetGeneration(s, 7); });
        ASSERT_TRUE(SaveSettings(path));
        return;
    }
    const std::string path = SettingsPath("traced");
    g_settings.Replace(AppSettings{});
    ASSERT_TRUE(SaveSettings(path)) << "the file the traced save replaces";
    EXPECT_EQ(TracedRenameTargets(kTracedSave, path), std::vector<std::string>{path});
}

TEST(SettingsSave, AKilledSaveLeavesTheOldFileOrTheNewNeverAMix)
{
    if (const char* path = std::getenv(kSaveLoop)) {
        ReportReplacements();
        for (int generation = 1;; ++generation) {
            g_settings.Change([generation](AppSettings& s) { SetGeneration(s, generation); });
            ASSERT_TRUE(SaveSettings(path));
            ASSERT_TRUE(ReportSaved());
        }
    }
    const std::string path = SettingsPath("killed");
    ASSERT_FALSE(GenerationRows().empty());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(KillDuringSave(kSaveLoop, path, 1 + round % 5)) << "the saving child ended early";
        std::set<UINT> values;
        for (const auto* row : GenerationRows())
            values.insert(GetPrivateProfileInt(row->section, row->key, -1, path.c_str()));
        EXPECT_EQ(values.size(), 1u) << "values of different saves in one file";
    }
}

TEST(SettingsSave, AFailedSaveIsReportedAndLeavesTheFileAsItWas)
{
    const std::string path = SettingsPath("failed");
    g_settings.Replace(AppSettings{});
    ASSERT_TRUE(SaveSettings(path));
    const std::string before = ReadFileText(path);

    g_settings.Change([](AppSettings& s) { s.MIXED_PERCENT = 42; });
    // Stands for a disk that fills up before the new file is complete.
    win::AtomicFile::SetCommitHookForTest([](const std::string&) { return false; });
    const bool saved = SaveSettings(path);
    const bool flagged = SetExecFlag(path, 1);
    win::AtomicFile::SetCommitHookForTest(nullptr);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(flagged);
    EXPECT_EQ(ReadFileText(path), before);

    const std::string lost = SandboxDir() + "/no/such/folder/OlvanisQX.ini";
    EXPECT_FALSE(SaveSettings(lost));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    g_settings.Replace(AppSettings{});
}

} // namespace
