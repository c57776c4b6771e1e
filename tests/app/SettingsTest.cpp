/*
 * Checks the settings store against INI files made for the purpose: text is written to a file,
 * LoadSettings fills the global g_settings, and the fields are compared, or saved and read back
 * through the profile calls. The store and the edition key in the registry outlive a single test,
 * so the fixture resets both and gives its tests a folder each. Many tests walk a table of cases,
 * and a SCOPED_TRACE names the row that fails. The round-trip test near the end walks
 * settings_table::Rows() instead, so a row added there is covered without an entry here. The last
 * test changes the store from one thread while another reads snapshots of it.
 */
#include "Settings.h"
#include "SettingsTable.h"

#include "TestSandbox.h"
#include "win/Profile.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// Path below HKEY_LOCAL_MACHINE. The edition test creates it with a Type value, and the whole tree
// under it is deleted between cases and after each fixture test.
constexpr const char* kEditionKey = "Software\\Corvo Applications\\Olva Nis QX";

// Tests in this fixture start from default settings and an empty folder, so they do not depend on
// the order in which they run.
class SettingsTest : public testing::Test {
protected:
    // The folder is emptied before it is made again, so files left by an earlier run cannot be
    // read. The INI file itself is not created here: a test that reads m_path before Load or
    // SaveSettings meets a missing file, as the exec flag test does on purpose.
    void SetUp() override
    {
        g_settings.Replace(AppSettings{});
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = SandboxDir() + "/settings/" + SanitizedName(name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = m_folder + "/OlvanisQX.ini";
    }

    // Runs also when an ASSERT has left a test early, so an edition key half set up by a failed
    // case does not reach the next test, and neither do changed settings.
    void TearDown() override
    {
        RegDeleteTree(HKEY_LOCAL_MACHINE, kEditionKey);
        g_settings.Replace(AppSettings{});
    }

    // Makes a test name usable as one folder name. gtest puts a slash into the names of
    // parameterized tests, which would otherwise turn into a nested folder; a name without one
    // comes back unchanged.
    static std::string SanitizedName(std::string name)
    {
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        return name;
    }

    // The text becomes the whole content of the file, so a key it leaves out is absent and must
    // come back as its default. Load("") therefore asks for every default.
    void Load(const std::string& text)
    {
        WriteFileText(m_path, text);
        LoadSettings(m_path);
    }

    // Reads the file itself and not the store. The fallback "<absent>" tells a missing key from
    // one that is present with an empty value, which an empty fallback could not do.
    std::string Read(const std::string& file, const char* section, const char* key)
    {
        char buffer[1024] = {};
        GetPrivateProfileString(section, key, "<absent>", buffer, sizeof(buffer), file.c_str());
        return buffer;
    }

    // The folder that an absent or empty FOLDER entry is expected to fall back to, with the
    // closing slash that loaded folders carry. HOME must be set, because a std::string cannot be
    // built from a null pointer.
    static std::string Documents() { return std::string(std::getenv("HOME")) + "/Documents/"; }

    // Has no closing slash; tests add "/name" themselves.
    std::string m_folder;
    // The file Load writes. Tests that must see only what a save wrote use a second file in the
    // same folder, as this one still holds the loaded keys.
    std::string m_path;
};

// An INI text with the given keys, one section header per section in the order first met.
std::string IniText(const std::vector<std::tuple<std::string, std::string, std::string>>& entries)
{
    // The map would hand the sections back sorted by name, so their order of first appearance is
    // kept apart. Entries of one section need not be adjacent: SETTING, SPEED, SETTING gives one
    // SETTING block with both entries, followed by SPEED.
    std::vector<std::string> order;
    std::map<std::string, std::string> bodies;
    for (const auto& [section, key, value] : entries) {
        // Must come before the append below: operator[] creates the entry, so a later check would
        // find every section known and the order would stay empty.
        if (!bodies.count(section))
            order.push_back(section);
        bodies[section] += key + "=" + value + "\n";
    }
    std::string text;
    for (const auto& section : order)
        text += "[" + section + "]\n" + bodies[section];
    return text;
}

// Non-empty lines of a file, without line-end characters.
std::vector<std::string> Lines(const std::string& text)
{
    // Blank lines are dropped and both line ends accepted, so a comparison depends on the sections
    // and keys and their order, not on spacing.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at the line feed and leaves the carriage return of a CR LF pair. The
        // empty check comes first because back() on an empty string is undefined.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tested after the carriage return is gone, so a line that held nothing else counts as
        // blank too.
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// The lambda reads the store when it is called, so a table built once still gives the value of the
// latest load. A macro is used because f may be an array element such as WRITE_SETTING_POS[2],
// which a pointer to member cannot name. The cast brings flags, signed numbers and colours to one
// type for comparison.
#define FIELD(f) [] { return static_cast<long long>(g_settings->f); }

// One number key followed through load and save. The same row serves the load test, the default
// test and the save test.
struct NumberKey {
    const char* section;
    const char* key;
    // Expected after loading a file without the key.
    long long def;
    // The text as it stands in the file; apart from ZSTACK/USE it leads to a value other than the
    // default, so a key that is not read is noticed.
    const char* fileValue;
    // What the store holds afterwards, which may differ from the file text: a flag given as "5" or
    // "9" is held as 1.
    long long loaded;
    // False for a key that is only read; a save must then leave it out altogether.
    bool written;
    std::function<long long()> get;
};

// Every number key with its default, a value the file gives and what the store then holds.
const std::vector<NumberKey>& NumberKeys()
{
    // All rows are loaded from one file, so rules between keys limit the values that can be
    // chosen. ZSTACK/USE stays at its default 1, because 0 would keep ADD, STEP and the other
    // registration keys from being read. INDEPENDENT is 1, because otherwise DOWN_STEPS would
    // follow UP_STEPS and hold 5 instead of 7.
    static const std::vector<NumberKey> keys = {
        {"SETTING", "TEST_SIMULATION", 0, "5", 1, false, FIELD(TEST_SIMULATION)},
        {"SPEED", "XY", 7, "3", 3, false, FIELD(SPEED_XY)},
        {"SPEED", "Z", 8, "4", 4, false, FIELD(SPEED_Z)},
        {"FILTER", "FL1_COL", 1, "3", 3, true, FIELD(FL1_COL)},
        {"FILTER", "FL2_COL", 2, "0", 0, true, FIELD(FL2_COL)},
        {"FILTER", "FL1_CUSTOM_USE", 0, "9", 1, true, FIELD(FL1_CUSTOM_USE)},
        {"FILTER", "FL2_CUSTOM_USE", 0, "1", 1, true, FIELD(FL2_CUSTOM_USE)},
        {"FILTER", "FL1_CUSTOM_COL", 16711680, "255", 255, true, FIELD(FL1_CUSTOM_COL)},
        {"FILTER", "FL2_CUSTOM_COL", 65280, "65535", 65535, true, FIELD(FL2_CUSTOM_COL)},
        {"FILTER", "FL1_PSEUDO_USE", 0, "1", 1, true, FIELD(FL1_PSEUDO_USE)},
        {"FILTER", "FL2_PSEUDO_USE", 0, "1", 1, true, FIELD(FL2_PSEUDO_USE)},
        {"FILTER", "FL1_DM", 0, "505", 505, true, FIELD(FL1_DM)},
        {"FILTER", "FL2_DM", 0, "565", 565, true, FIELD(FL2_DM)},
        {"FILTER", "FL1_EX", 0, "470", 470, true, FIELD(FL1_EX)},
        {"FILTER", "FL2_EX", 0, "540", 540, true, FIELD(FL2_EX)},
        {"FILTER", "FL1_BA", 0, "515", 515, true, FIELD(FL1_BA)},
        {"FILTER", "FL2_BA", 0, "605", 605, true, FIELD(FL2_BA)},
        {"GRAPH", "TIME_MAX", 4, "2", 2, false, FIELD(TIME_MAX)},
        {"GRAPH", "INTENSITY_MAX", 4, "1", 1, false, FIELD(INTENSITY_MAX)},
        {"SETTING", "AVI_RATE", 1, "30", 30, true, FIELD(AVI_RATE)},
        {"SETTING", "AVI_TIME", 1, "120", 120, true, FIELD(AVI_TIME)},
        {"SETTING", "AVI_FREQUENCY", 2, "5", 5, true, FIELD(AVI_FREQUENCY)},
        {"SETTING", "AVI_INPUT_TIME", 0, "1", 1, true, FIELD(AVI_INPUT_TIME)},
        {"SETTING", "NEIGHBORS", 5, "3", 3, false, FIELD(NEIGHBORS)},
        {"SETTING", "CONCATENATE", 5, "4", 4, false, FIELD(CONCATENATE)},
        {"SETTING", "STIMULATING", 5, "6", 6, false, FIELD(STIMULATING)},
        {"SETTING", "IMPOSE_ROUND_TIME", 1, "0", 0, false, FIELD(IMPOSE_ROUND_TIME)},
        {"SETTING", "MIXED_PERCENT", 100, "60", 60, true, FIELD(MIXED_PERCENT)},
        {"SETTING", "RATIO_THRESHOLD1", 0, "100", 100, true, FIELD(RATIO_THRESHOLD1)},
        {"SETTING", "RATIO_THRESHOLD2", 0, "4095", 4095, true, FIELD(RATIO_THRESHOLD2)},
        {"SETTING", "SHOW_CAPTURE_FOLDER", 1, "0", 0, true, FIELD(SHOW_CAPTURE_FOLDER)},
        {"SETTING", "SHOW_EXPORT_FOLDER", 1, "0", 0, true, FIELD(SHOW_EXPORT_FOLDER)},
        {"SETTING", "DRAW_SETTING_LIVE", 1, "0", 0, true, FIELD(DRAW_SETTING_LIVE)},
        {"SETTING", "DRAW_SCALE_VIEWER", 50, "20", 20, false, FIELD(DRAW_SCALE_VIEWER)},
        {"SETTING", "AUTO_MOVE_FIXED_Z", 1, "0", 0, false, FIELD(AUTO_MOVE_FIXED_Z)},
        {"SETTING", "MARK_PLAY_NUMBER", 5, "2", 2, false, FIELD(MARK_PLAY_NUMBER)},
        {"SETTING", "KEY_STIMULATE", 0, "3", 3, true, FIELD(KEY_STIMULATE)},
        {"SETTING", "ENABLE_WIDE_FIELD", 1, "0", 0, false, FIELD(ENABLE_WIDE_FIELD)},
        {"SETTING", "INITIAL_Z_POS", 3000, "-500", -500, true, FIELD(INITIAL_Z_POS)},
        {"SETTING", "REPOSITION_TLS", 0, "2", 2, false, FIELD(REPOSITION_TLS)},
        {"SETTING", "BLUR_LOG", 1, "0", 0, false, FIELD(BLUR_LOG)},
        {"ZSTACK", "CAPTURE_RANGE", 20, "30", 30, false, FIELD(CAPTURE_RANGE)},
        {"ZSTACK", "CAPTURE_STEP", 2, "3", 3, false, FIELD(CAPTURE_STEP)},
        {"ZSTACK", "CAPTURE_BACK", 400, "0", 0, false, FIELD(CAPTURE_BACK)},
        {"AF", "AF_RANGE", 60, "70", 70, false, FIELD(AF_RANGE)},
        {"AF", "AF_RANGE_LSM", 40, "30", 30, false, FIELD(AF_RANGE_LSM)},
        {"AF", "AF_RANGE_WIDE", 1000, "900", 900, false, FIELD(AF_RANGE_WIDE)},
        {"AF", "AF_PITCH", 4, "5", 5, false, FIELD(AF_PITCH)},
        {"AF", "AF_PITCH_WIDE", 10, "12", 12, false, FIELD(AF_PITCH_WIDE)},
        {"AF", "AF_Z_STACK", 1000, "800", 800, false, FIELD(AF_Z_STACK)},
        {"AF", "AF_CUTOFF", 5, "0", 0, false, FIELD(AF_CUTOFF)},
        {"AF", "AF_REPOS", 0, "1", 1, false, FIELD(AF_REPOS)},
        {"AF", "AF_MODE", 1, "0", 0, true, FIELD(AF_MODE)},
        {"AF", "MARK_WINDOW", 1, "0", 0, true, FIELD(MARK_WINDOW)},
        {"AF", "ADJUST_STEP", 2000, "500", 500, false, FIELD(ADJUST_STEP)},
        {"AF", "ADJUST_STEPS", 1, "2", 2, false, FIELD(ADJUST_STEPS)},
        {"AF", "AF_LOG", 1, "0", 0, false, FIELD(AF_LOG)},
        {"ZSTACK", "USE", 1, "1", 1, false, FIELD(USE)},
        {"ZSTACK", "ADD", 0, "1", 1, true, FIELD(ADD)},
        {"ZSTACK", "INDEPENDENT", 0, "1", 1, true, FIELD(INDEPENDENT)},
        {"ZSTACK", "STEP", 10, "25", 25, true, FIELD(STEP)},
        {"ZSTACK", "UP_STEPS", 2, "5", 5, true, FIELD(UP_STEPS)},
        {"ZSTACK", "DOWN_STEPS", 2, "7", 7, true, FIELD(DOWN_STEPS)},
        {"ZSTACK", "ZSTACK_SEQUENCE", 0, "1", 1, true, FIELD(ZSTACK_SEQUENCE)},
        {"SETTING", "TRIGGER_WAIT", 250, "300", 300, false, FIELD(TRIGGER_WAIT)},
        {"SETTING", "CAPTURE_RETRY", 4, "2", 2, false, FIELD(CAPTURE_RETRY)},
        {"SETTING", "CAPTURE_TIMEOUT", 3000, "5000", 5000, false, FIELD(CAPTURE_TIMEOUT)},
        {"SETTING", "LOG_NOT_DELETE", 0, "1", 1, false, FIELD(LOG_NOT_DELETE)},
        {"SETTING", "LOG_BULK_LINE", 50, "10", 10, false, FIELD(LOG_BULK_LINE)},
        {"SETTING", "REPOSITION_COUNT", 10, "5", 5, false, FIELD(REPOSITION_COUNT)},
        {"SETTING", "FILE_DEFAULT_CAPTURE", 0, "2", 2, true, FIELD(FILE_DEFAULT_CAPTURE)},
        {"SETTING", "FILE_DEFAULT_EXPORT", 0, "3", 3, true, FIELD(FILE_DEFAULT_EXPORT)},
        {"SETTING", "FILE_DEFAULT_INTENSITY", 0, "1", 1, true, FIELD(FILE_DEFAULT_INTENSITY)},
        {"SETTING", "UNIT_EXPOSURE", 0, "1", 1, true, FIELD(UNIT_EXPOSURE)},
        {"SETTING", "UNIT_EPI_LAMP", 0, "1", 1, true, FIELD(UNIT_EPI_LAMP)},
        {"SETTING", "WRITE_SETTING_OVERLAY", 1, "0", 0, true, FIELD(WRITE_SETTING_OVERLAY)},
        {"SETTING", "WRITE_SETTING_USE1", 1, "0", 0, true, FIELD(WRITE_SETTING_USE[0])},
        {"SETTING", "WRITE_SETTING_USE2", 1, "0", 0, true, FIELD(WRITE_SETTING_USE[1])},
        {"SETTING", "WRITE_SETTING_USE3", 1, "0", 0, true, FIELD(WRITE_SETTING_USE[2])},
        {"SETTING", "WRITE_SETTING_USE4", 1, "2", 1, true, FIELD(WRITE_SETTING_USE[3])},
        // A permutation already, so the arrangement keeps it; the defaults 0, 0, 0, 0 become 0, 1, 2, 3.
        {"SETTING", "WRITE_SETTING_POS1", 0, "3", 3, true, FIELD(WRITE_SETTING_POS[0])},
        {"SETTING", "WRITE_SETTING_POS2", 1, "2", 2, true, FIELD(WRITE_SETTING_POS[1])},
        {"SETTING", "WRITE_SETTING_POS3", 2, "1", 1, true, FIELD(WRITE_SETTING_POS[2])},
        {"SETTING", "WRITE_SETTING_POS4", 3, "0", 0, true, FIELD(WRITE_SETTING_POS[3])},
        {"SETTING", "HEATER_ENABLE", 0, "1", 1, false, FIELD(HEATER_ENABLE)},
        {"SETTING", "HEATER_ON", 1, "0", 0, true, FIELD(HEATER_ON)},
        {"SETTING", "TRANSFORM_THREAD_COUNT", 4, "8", 8, false, FIELD(TRANSFORM_THREAD_COUNT)},
        {"SETTING", "RATIO_COLOR_BAR", 1, "0", 0, true, FIELD(RATIO_COLOR_BAR)},
        {"SETTING", "REGIST_WIDE_FIELD", 0, "1", 1, true, FIELD(REGIST_WIDE_FIELD)},
        {"SETTING", "APPLY_TONE_CURVE", 1, "0", 0, true, FIELD(APPLY_TONE_CURVE)},
        {"SETTING", "WRITE_ROI_TO_IMAGE", 1, "0", 0, true, FIELD(WRITE_ROI_TO_IMAGE)},
        {"SETTING", "USE_LOG_HISTOGRAM", 0, "1", 1, false, FIELD(USE_LOG_HISTOGRAM)},
    };
    return keys;
}

// One file with every row of the table, so that a load or a save meets all the keys together.
std::string AllNumberKeysText()
{
    std::vector<std::tuple<std::string, std::string, std::string>> entries;
    for (const auto& k : NumberKeys())
        entries.emplace_back(k.section, k.key, k.fileValue);
    return IniText(entries);
}

// Loads twice into the same store. The first load moves the values away from their defaults, which
// is what gives the second one something to restore.
TEST_F(SettingsTest, EveryNumberKeyIsReadAndAnEmptyFileRestoresEveryDefault)
{
    Load(AllNumberKeysText());
    for (const auto& k : NumberKeys()) {
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        EXPECT_EQ(k.get(), k.loaded);
    }

    // Loading again from an empty file must set every value, not leave the earlier one.
    Load("");
    for (const auto& k : NumberKeys()) {
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        EXPECT_EQ(k.get(), k.def);
    }
}

TEST_F(SettingsTest, SaveWritesBackExactlyTheWrittenKeys)
{
    Load(AllNumberKeysText());
    // A fresh file is needed: m_path already holds the keys that are only read, so finding them
    // there would not show whether the save had written them.
    const std::string saved = m_folder + "/saved.ini";
    SaveSettings(saved);
    for (const auto& k : NumberKeys()) {
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        // The comparison is with the loaded value and not the file text: FL1_CUSTOM_USE is read
        // from "9" and must be written as "1".
        EXPECT_EQ(Read(saved, k.section, k.key), k.written ? std::to_string(k.loaded) : "<absent>");
    }
}

// One out-of-range or boundary entry and the value the store must hold after loading it.
struct ClampCase {
    const char* section;
    const char* key;
    const char* fileValue;
    long long expected;
    std::function<long long()> get;
};

TEST_F(SettingsTest, NumbersAreClampedSignedOrUnsignedAsTheirRangeSays)
{
    // Read as unsigned, AVI_RATE=-3 is 4294967293, lies above the upper bound and becomes 60.
    // AVI_TIME has only the lower bound 1, so the same large number passes it and shows as -3 in
    // the signed field. Among the signed keys a negative entry meets the lower bound instead:
    // REPOSITION_TLS=-1 becomes 0, and INITIAL_Z_POS=-20000 becomes -16000. Changing a key from
    // one kind to the other therefore changes what a negative entry means.
    const ClampCase cases[] = {
        // unsigned: a negative entry meets the upper bound, or passes a lone lower bound
        {"SETTING", "AVI_RATE", "-3", 60, FIELD(AVI_RATE)},
        {"SETTING", "AVI_RATE", "0", 1, FIELD(AVI_RATE)},
        {"SETTING", "AVI_RATE", "61", 60, FIELD(AVI_RATE)},
        {"SETTING", "AVI_RATE", "abc", 1, FIELD(AVI_RATE)},
        {"SETTING", "AVI_TIME", "-3", -3, FIELD(AVI_TIME)},
        {"SETTING", "AVI_TIME", "0", 1, FIELD(AVI_TIME)},
        {"SETTING", "AVI_FREQUENCY", "100", 99, FIELD(AVI_FREQUENCY)},
        {"SETTING", "AVI_INPUT_TIME", "-1", 1, FIELD(AVI_INPUT_TIME)},
        {"SETTING", "MIXED_PERCENT", "0", 1, FIELD(MIXED_PERCENT)},
        {"SETTING", "MIXED_PERCENT", "-1", 100, FIELD(MIXED_PERCENT)},
        {"SETTING", "RATIO_THRESHOLD1", "-1", 4095, FIELD(RATIO_THRESHOLD1)},
        {"SETTING", "RATIO_THRESHOLD2", "70000", 4095, FIELD(RATIO_THRESHOLD2)},
        {"AF", "ADJUST_STEP", "-1", 10000, FIELD(ADJUST_STEP)},
        {"AF", "ADJUST_STEP", "0", 1, FIELD(ADJUST_STEP)},
        {"AF", "ADJUST_STEPS", "3", 2, FIELD(ADJUST_STEPS)},
        {"ZSTACK", "STEP", "2000", 1999, FIELD(STEP)},
        {"ZSTACK", "STEP", "0", 1, FIELD(STEP)},
        {"ZSTACK", "UP_STEPS", "-1", 99, FIELD(UP_STEPS)},
        {"ZSTACK", "ZSTACK_SEQUENCE", "2", 1, FIELD(ZSTACK_SEQUENCE)},
        {"SETTING", "TRIGGER_WAIT", "0", 1, FIELD(TRIGGER_WAIT)},
        {"SETTING", "TRIGGER_WAIT", "1001", 1000, FIELD(TRIGGER_WAIT)},
        {"SETTING", "CAPTURE_RETRY", "101", 100, FIELD(CAPTURE_RETRY)},
        {"SETTING", "CAPTURE_TIMEOUT", "500", 1000, FIELD(CAPTURE_TIMEOUT)},
        {"SETTING", "CAPTURE_TIMEOUT", "1000", 1000, FIELD(CAPTURE_TIMEOUT)},
        {"SETTING", "CAPTURE_TIMEOUT", "40000", 30000, FIELD(CAPTURE_TIMEOUT)},
        {"SETTING", "REPOSITION_COUNT", "0", 1, FIELD(REPOSITION_COUNT)},
        {"SETTING", "REPOSITION_COUNT", "11", 10, FIELD(REPOSITION_COUNT)},
        {"SETTING", "UNIT_EXPOSURE", "2", 1, FIELD(UNIT_EXPOSURE)},
        {"SETTING", "UNIT_EPI_LAMP", "-1", 1, FIELD(UNIT_EPI_LAMP)},
        {"SETTING", "TRANSFORM_THREAD_COUNT", "0", 1, FIELD(TRANSFORM_THREAD_COUNT)},
        {"SETTING", "TRANSFORM_THREAD_COUNT", "17", 16, FIELD(TRANSFORM_THREAD_COUNT)},
        // signed
        {"SETTING", "INITIAL_Z_POS", "-20000", -16000, FIELD(INITIAL_Z_POS)},
        {"SETTING", "INITIAL_Z_POS", "9001", 9000, FIELD(INITIAL_Z_POS)},
        {"SETTING", "REPOSITION_TLS", "-1", 0, FIELD(REPOSITION_TLS)},
        {"SETTING", "REPOSITION_TLS", "3", 2, FIELD(REPOSITION_TLS)},
        {"ZSTACK", "CAPTURE_RANGE", "-5", 1, FIELD(CAPTURE_RANGE)},
        {"ZSTACK", "CAPTURE_STEP", "0", 1, FIELD(CAPTURE_STEP)},
        {"ZSTACK", "CAPTURE_BACK", "-1", 0, FIELD(CAPTURE_BACK)},
        {"AF", "AF_RANGE", "0", 1, FIELD(AF_RANGE)},
        {"AF", "AF_RANGE_LSM", "-1", 1, FIELD(AF_RANGE_LSM)},
        {"AF", "AF_RANGE_WIDE", "0", 1, FIELD(AF_RANGE_WIDE)},
        {"AF", "AF_PITCH", "-2", 1, FIELD(AF_PITCH)},
        {"AF", "AF_PITCH_WIDE", "0", 1, FIELD(AF_PITCH_WIDE)},
        {"AF", "AF_Z_STACK", "-1", 0, FIELD(AF_Z_STACK)},
        {"AF", "AF_CUTOFF", "-1", 0, FIELD(AF_CUTOFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.fileValue);
        // The file holds this one key only, so no other entry can influence the result.
        Load(std::string("[") + c.section + "]\n" + c.key + "=" + c.fileValue + "\n");
        EXPECT_EQ(c.get(), c.expected);
    }
}

// Shows two different answers to a bad number: the RATE keys fall back to their default, while the
// RATIO keys are moved to the nearest bound.
TEST_F(SettingsTest, RealsTakeTheirDefaultWhenEmptyAndRatioBoundsAreClamped)
{
    struct Case {
        const char* text; // nullptr: key absent
        double expected;
    };
    struct RealKey {
        const char* section;
        const char* key;
        std::vector<Case> cases;
        std::function<double()> get;
    };
    // The ratio bounds run from 1/4096, which is 0.000244140625, to 4096, so "0" and "-2" end at
    // the lower one and "5000" at the upper one. An empty entry is not taken as zero: RATIO_MIN=
    // gives the default 0.25, whereas RATIO_MIN=0 gives 1/4096. A leading blank, as in " 0.1",
    // does not spoil a number.
    const RealKey keys[] = {
        // The stage scales are divided by: nothing but a positive finite number is taken.
        {"RATE",
         "XY",
         {{nullptr, 0.95}, {"", 0.95}, {"0", 0.95}, {"-1", 0.95}, {"inf", 0.95}, {"nan", 0.95}, {"1.25", 1.25}},
         [] { return g_settings->RATE_XY; }},
        {"RATE",
         "Z",
         {{nullptr, 0.05}, {"", 0.05}, {"0", 0.05}, {"-0.1", 0.05}, {" 0.1", 0.1}},
         [] { return g_settings->RATE_Z; }},
        {"SETTING",
         "RATIO_MIN",
         {{nullptr, 0.25}, {"", 0.25}, {"0", 0.000244140625}, {"-2", 0.000244140625}, {"5000", 4096.0}, {"0.5", 0.5}},
         [] { return g_settings->RATIO_MIN; }},
        {"SETTING",
         "RATIO_MAX",
         {{nullptr, 4.0}, {"", 4.0}, {"4096", 4096.0}, {"12.5", 12.5}},
         [] { return g_settings->RATIO_MAX; }},
    };
    for (const auto& k : keys) {
        for (const auto& c : k.cases) {
            SCOPED_TRACE(std::string(k.section) + "/" + k.key + "=" + (c.text ? c.text : "<absent>"));
            // A null text loads an empty file, so the key is missing; an empty text writes "KEY=",
            // so the key is there without a value. Both have to lead to the default.
            Load(c.text ? std::string("[") + k.section + "]\n" + k.key + "=" + c.text + "\n" : "");
            EXPECT_DOUBLE_EQ(k.get(), c.expected);
        }
    }
}

TEST_F(SettingsTest, RatioBoundsAreWrittenWithSixDecimals)
{
    // The zero is clamped to 0.000244140625 on loading, and six decimals cut that to 0.000244.
    // This lies just below the bound, so the next load clamps it back to the same value. The empty
    // RATIO_MAX shows that a default is written out as well.
    Load("[SETTING]\nRATIO_MIN=0\nRATIO_MAX=\n");
    SaveSettings(m_path);
    EXPECT_EQ(Read(m_path, "SETTING", "RATIO_MIN"), "0.000244");
    EXPECT_EQ(Read(m_path, "SETTING", "RATIO_MAX"), "4.000000");
}

TEST_F(SettingsTest, ChannelNamesFallBackWhenEmptyAndAreWrittenBack)
{
    // PH is present but empty and FL2 is missing; both fall back to their built-in names.
    Load("[FILTER]\nPH=\nFL1=GFP long name\n");
    EXPECT_EQ(g_settings->PH, "Ph");
    EXPECT_EQ(g_settings->FL1, "GFP long name");
    EXPECT_EQ(g_settings->FL2, "Fl2");

    // Channels count from 1: PH, FL1, FL2. Numbers outside 1 to 3 change nothing when set and give
    // an empty name when read, and 0 and 4 test the two edges.
    SetFilterName(3, "mCherry");
    SetFilterName(4, "ignored");
    SetFilterName(0, "ignored");
    EXPECT_EQ(GetFilterName(1), "Ph");
    EXPECT_EQ(GetFilterName(3), "mCherry");
    EXPECT_EQ(GetFilterName(0), "");
    EXPECT_EQ(GetFilterName(4), "");

    SaveSettings(m_path);
    EXPECT_EQ(Read(m_path, "FILTER", "PH"), "Ph");
    EXPECT_EQ(Read(m_path, "FILTER", "FL1"), "GFP long name");
    EXPECT_EQ(Read(m_path, "FILTER", "FL2"), "mCherry");
}

TEST_F(SettingsTest, PhaseChannelEntriesAreFixedAtEveryStart)
{
    // Every entry here differs from what the store must hold, so taking over any of them would
    // show. Only the file is ignored for this channel: SetSettingsFilterWavelength can still give
    // it a wavelength while the program runs, as the wavelength test shows.
    Load("[FILTER]\nPH_COL=3\nPH_CUSTOM_USE=1\nPH_CUSTOM_COL=255\nPH_PSEUDO_USE=1\nPH_DM=500\n");
    EXPECT_EQ(g_settings->PH_COL, 0);
    EXPECT_EQ(g_settings->PH_CUSTOM_USE, 0);
    EXPECT_EQ(g_settings->PH_CUSTOM_COL, 0xFFFFFFu);
    EXPECT_EQ(g_settings->PH_PSEUDO_USE, 0);
    EXPECT_EQ(GetSettingsFilterWavelengthText(1, 0), "");
}

TEST_F(SettingsTest, CaptionsAreCutTo31CharactersAndDimensionFillsBoth)
{
    // A caption key, its default and the field it fills. The key is also used to build the test
    // text.
    struct Caption {
        const char* key;
        const char* def;
        std::function<std::string()> get;
    };
// Makes the key text from the field name, so the two cannot drift apart. The last row is written
// out by hand because its field is named differently from the key it is read from.
#define CAPTION(k, d)                       \
    {                                       \
#k, d, [] { return g_settings->k; } \
    }
    const Caption captions[] = {
        CAPTION(TITLE_TIME, "Passage of time"),
        CAPTION(TITLE_DATE, "Photo date"),
        CAPTION(TITLE_ROUND, "Number of rounds"),
        CAPTION(TITLE_FILTER, "Filter"),
        CAPTION(TITLE_OBJECTIVE, "Objective"),
        CAPTION(TITLE_LIGHT, "Light"),
        CAPTION(TITLE_EXP, "Exposure time"),
        CAPTION(TITLE_GAIN, "Gain"),
        CAPTION(TITLE_RESOLUTION, "Resolution"),
        CAPTION(TITLE_ATTENSION, "Attention"),
        CAPTION(TITLE_STIMULATING, "Stimulation"),
        CAPTION(TITLE_SAMPLE, "Sample name"),
        CAPTION(TITLE_CELL, "Cell name"),
        CAPTION(TITLE_USER, "User name"),
        CAPTION(TITLE_DIMENSION, "Dimension"),
        {"TITLE_DIMENSION", "XYZ", [] { return g_settings->TITLE_DIMENSION_XYZ; }},
    };
#undef CAPTION

    Load("");
    for (const auto& c : captions) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.get(), c.def);
    }

    // Each caption starts with its own key, so a value loaded into the wrong field shows.
    // TITLE_DIMENSION occurs twice in the text with the same value, which makes it unimportant
    // which of the two lines is read.
    std::string text = "[SETTING]\n";
    for (const auto& c : captions)
        text += std::string(c.key) + "=" + c.key + " with a tail that runs past the limit\n";
    Load(text);
    for (const auto& c : captions) {
        SCOPED_TRACE(c.key);
        // The cut counts the whole value: TITLE_TIME is 10 characters long, so 21 of the tail
        // remain and the caption ends in "that run".
        EXPECT_EQ(c.get(), (std::string(c.key) + " with a tail that runs past the limit").substr(0, 31));
    }

    // A value below the limit arrives uncut, and the single key replaces both defaults,
    // "Dimension" and "XYZ".
    Load("[SETTING]\nTITLE_DIMENSION=Position\n");
    EXPECT_EQ(g_settings->TITLE_DIMENSION, "Position");
    EXPECT_EQ(g_settings->TITLE_DIMENSION_XYZ, "Position");
}

TEST_F(SettingsTest, ColourTextsAreParsedOnlyWhenPresent)
{
    struct Case {
        const char* text; // nullptr: key absent
        COLORREF clip;
        COLORREF roi;
        COLORREF calcRoi;
    };
    // The three defaults differ, so the first two rows also show that each field falls back to its
    // own. A text that is present but cannot be parsed does not give the default: "1,2" has no
    // second comma and yields kButtonFaceColor in all three. In "300,20,40" the 300 keeps its low
    // byte, 300 - 256 = 44.
    const Case cases[] = {
        {nullptr, RGB(255, 255, 255), RGB(255, 255, 0), RGB(255, 0, 0)},
        {"", RGB(255, 255, 255), RGB(255, 255, 0), RGB(255, 0, 0)},
        {"300,20,40", RGB(44, 20, 40), RGB(44, 20, 40), RGB(44, 20, 40)},
        {"1,2", kButtonFaceColor, kButtonFaceColor, kButtonFaceColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<absent>");
        const std::string value = c.text ? c.text : "";
        Load(c.text ? "[SETTING]\nCLIP_COL=" + value + "\nROI_COL=" + value + "\nCALC_ROI_COL=" + value + "\n" : "");
        EXPECT_EQ(g_settings->CLIP_COL, c.clip);
        EXPECT_EQ(g_settings->ROI_COL, c.roi);
        EXPECT_EQ(g_settings->CALC_ROI_COL, c.calcRoi);
    }
}

TEST(SettingsRgbText, ReadsThreeNumbersKeepingTheirLowByte)
{
    // These two texts stand on either side of the limit. Here the blanks fill the text up to 255
    // characters, the 2 is the 256th and the comma after it the 257th. In the next one the second
    // comma is the 254th character and the text is exactly 255 long.
    const std::string farComma = "1," + std::string(253, ' ') + "2,3"; // second comma past 255 characters
    const std::string nearComma = "1," + std::string(250, ' ') + "2,3";
    // Two commas are what makes a text valid; the numbers themselves may be anything. A part that
    // is no number or is empty counts as 0, -1 keeps the low byte 255, 256 keeps 0, and what
    // follows the third number is ignored. A second comma beyond the limit counts as missing.
    const struct {
        std::string text;
        COLORREF expected;
    } cases[] = {
        {"300,20,40", RGB(44, 20, 40)}, {"10, 20, 30", RGB(10, 20, 30)},
        {"-1,256,x", RGB(255, 0, 0)},   {"1,2,3,4", RGB(1, 2, 3)},
        {"1,2,", RGB(1, 2, 0)},         {"1,2", kButtonFaceColor},
        {"", kButtonFaceColor},         {"255 255 255", kButtonFaceColor},
        {nearComma, RGB(1, 2, 3)},      {farComma, kButtonFaceColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRgbText(c.text), c.expected);
    }
}

TEST_F(SettingsTest, FoldersEndInASlashAndFallBackToTheNearestExistingFolder)
{
    const std::string base = m_folder + "/data";
    // Only base and kept exist when the settings are loaded. The names under gone are missing on
    // purpose, so the search has to climb up to base.
    fs::create_directories(base + "/kept");
    fs::create_directories(base + "/gone");
    fs::remove(base + "/gone");

    struct Case {
        const char* key;
        const char* value; // nullptr: key absent
        std::string expected;
        std::function<std::string()> get;
    };
    // The table keeps plain pointers into these strings, so they must be named objects that live
    // as long as it does.
    const std::string kept = base + "/kept";
    const std::string kepts = base + "/kept/";
    const std::string gone = base + "/gone";
    const std::string goneDeep = base + "/gone/deeper/still";
    // A folder gets a closing slash only when it lacks one: kept and kepts lead to the same
    // result. From goneDeep three levels are missing (still, deeper and gone) before base is
    // reached. Without any entry, or with an empty one, Documents is used.
    const Case cases[] = {
        {"TIMELAPSE", kept.c_str(), base + "/kept/", [] { return g_settings->TIMELAPSE; }},
        {"TEMP", kepts.c_str(), base + "/kept/", [] { return g_settings->TEMP; }},
        {"CAPTURE", gone.c_str(), base + "/", [] { return g_settings->CAPTURE; }},
        {"SETTINGS", goneDeep.c_str(), base + "/", [] { return g_settings->SETTINGS; }},
        {"EXPORT", nullptr, Documents(), [] { return g_settings->EXPORT; }},
        {"MAN", "", Documents(), [] { return g_settings->MAN; }},
        {"WIDEFIELD", gone.c_str(), base + "/", [] { return g_settings->WIDEFIELD; }},
    };
    std::string text = "[FOLDER]\n";
    for (const auto& c : cases) {
        // A null value leaves the key out of the file, while an empty one still writes "MAN=".
        if (c.value)
            text += std::string(c.key) + "=" + c.value + "\n";
    }
    Load(text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.get(), c.expected);
    }

    // The save writes the folder that was found and not the entry that was read, so the path to
    // gone is replaced in the file by base.
    SaveSettings(m_path);
    EXPECT_EQ(Read(m_path, "FOLDER", "CAPTURE"), base + "/");
    EXPECT_EQ(Read(m_path, "FOLDER", "EXPORT"), Documents());
}

TEST_F(SettingsTest, ZStackUseZeroNeitherReadsNorWritesTheRegistrationKeys)
{
    // All six values differ from their defaults, so reading any of them in spite of USE=0 would
    // show in the checks below.
    Load("[ZSTACK]\nUSE=0\nADD=1\nINDEPENDENT=1\nSTEP=50\nUP_STEPS=9\nDOWN_STEPS=8\nZSTACK_SEQUENCE=1\n");
    EXPECT_EQ(g_settings->ADD, 0);
    EXPECT_EQ(g_settings->INDEPENDENT, 0);
    EXPECT_EQ(g_settings->STEP, 10);
    EXPECT_EQ(g_settings->UP_STEPS, 2);
    EXPECT_EQ(g_settings->DOWN_STEPS, 2);
    EXPECT_EQ(g_settings->ZSTACK_SEQUENCE, 0);

    // What a dialog changed stays out of the file as well.
    g_settings.Change([&](AppSettings& s) { s.ADD = 1; });
    g_settings.Change([&](AppSettings& s) { s.STEP = 40; });
    const std::string saved = m_folder + "/saved.ini";
    // Saved to a new file because m_path still has its ZSTACK section from the load. A returned
    // length of 0 means the section has no entries at all, so USE is not written either.
    SaveSettings(saved);
    char buffer[256] = {};
    EXPECT_EQ(GetPrivateProfileSection("ZSTACK", buffer, sizeof(buffer), saved.c_str()), 0u);
}

TEST_F(SettingsTest, DownStepsFollowUpStepsUnlessIndependent)
{
    // Both loads carry the same steps, and only INDEPENDENT differs: with 0 the 7 in the file
    // gives way to the 4 of UP_STEPS, with 1 it is kept.
    Load("[ZSTACK]\nINDEPENDENT=0\nUP_STEPS=4\nDOWN_STEPS=7\n");
    EXPECT_EQ(g_settings->DOWN_STEPS, 4);
    Load("[ZSTACK]\nINDEPENDENT=1\nUP_STEPS=4\nDOWN_STEPS=7\n");
    EXPECT_EQ(g_settings->DOWN_STEPS, 7);
}

TEST_F(SettingsTest, SaveWritesTheKeysInTheirOrderAndNothingElse)
{
    // A missing file loads as defaults, like an empty one, so the saved text depends on nothing
    // but the built-in values.
    LoadSettings(m_folder + "/missing.ini");
    SaveSettings(m_path);

    const std::string docs = Documents();
    // The full file for default settings. A key that becomes saved, is no longer saved or moves
    // has to be changed here too, at its exact place.
    const std::vector<std::string> expected = {
        "[FILTER]",
        "PH=Ph",
        "FL1=Fl1",
        "FL2=Fl2",
        "PH_COL=0",
        "FL1_COL=1",
        "FL2_COL=2",
        "PH_CUSTOM_USE=0",
        "FL1_CUSTOM_USE=0",
        "FL2_CUSTOM_USE=0",
        "PH_CUSTOM_COL=16777215",
        "FL1_CUSTOM_COL=16711680",
        "FL2_CUSTOM_COL=65280",
        "PH_PSEUDO_USE=0",
        "FL1_PSEUDO_USE=0",
        "FL2_PSEUDO_USE=0",
        "FL1_DM=0",
        "FL2_DM=0",
        "FL1_EX=0",
        "FL2_EX=0",
        "FL1_BA=0",
        "FL2_BA=0",
        "[FOLDER]",
        "TIMELAPSE=" + docs,
        "TEMP=" + docs,
        "CAPTURE=" + docs,
        "SETTINGS=" + docs,
        "EXPORT=" + docs,
        "MAN=" + docs,
        // the later SETTING keys join the section written first
        "[SETTING]",
        "MIXED_PERCENT=100",
        "RATIO_THRESHOLD1=0",
        "RATIO_THRESHOLD2=0",
        "RATIO_MIN=0.250000",
        "RATIO_MAX=4.000000",
        "AVI_RATE=1",
        "AVI_TIME=1",
        "AVI_FREQUENCY=2",
        "AVI_INPUT_TIME=0",
        "KEY_STIMULATE=0",
        "INITIAL_Z_POS=3000",
        "SHOW_CAPTURE_FOLDER=1",
        "SHOW_EXPORT_FOLDER=1",
        "DRAW_SETTING_LIVE=1",
        "FILE_DEFAULT_CAPTURE=0",
        "FILE_DEFAULT_EXPORT=0",
        "FILE_DEFAULT_INTENSITY=0",
        "UNIT_EXPOSURE=0",
        "UNIT_EPI_LAMP=0",
        "WRITE_SETTING_OVERLAY=1",
        "WRITE_SETTING_USE1=1",
        "WRITE_SETTING_POS1=0",
        "WRITE_SETTING_USE2=1",
        "WRITE_SETTING_POS2=1",
        "WRITE_SETTING_USE3=1",
        "WRITE_SETTING_POS3=2",
        "WRITE_SETTING_USE4=1",
        "WRITE_SETTING_POS4=3",
        "HEATER_ON=1",
        "RATIO_COLOR_BAR=1",
        "REGIST_WIDE_FIELD=0",
        "APPLY_TONE_CURVE=1",
        "WRITE_ROI_TO_IMAGE=1",
        "[ZSTACK]",
        "ADD=0",
        "INDEPENDENT=0",
        "STEP=10",
        "UP_STEPS=2",
        "DOWN_STEPS=2",
        "ZSTACK_SEQUENCE=0",
        "[AF]",
        "AF_MODE=1",
        "MARK_WINDOW=1",
    };
    // Comparing the whole list also catches additions: a key that is only read, or an EXEC_FLAG
    // line, would make the test fail, which a lookup key by key would not notice.
    EXPECT_EQ(Lines(ReadFileText(m_path)), expected);
}

TEST_F(SettingsTest, ExecFlagIsWrittenAtOnceAndReadBack)
{
    // No file exists yet at this point, and the flag must read as 0 then.
    EXPECT_EQ(GetExecFlag(m_path), 0);
    // Any value other than 0 is written as 1, so 7 and -1 both come back as 1. No SaveSettings
    // follows the call: the flag has to be in the file as soon as SetExecFlag returns.
    const struct {
        int flag;
        const char* text;
        int read;
    } cases[] = {{1, "1", 1}, {0, "0", 0}, {7, "1", 1}, {-1, "1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        SetExecFlag(m_path, c.flag);
        EXPECT_EQ(Read(m_path, "SETTING", "EXEC_FLAG"), c.text);
        EXPECT_EQ(GetExecFlag(m_path), c.read);
    }
    // A 2 put into the file by hand goes past the writer, so this shows that reading reduces the
    // flag to 0 or 1 as well.
    WriteFileText(m_path, "[SETTING]\nEXEC_FLAG=2\n");
    EXPECT_EQ(GetExecFlag(m_path), 1);
}

// Edition 1 belongs to a Type value of exactly 1. A missing key, a missing value and other numbers
// all give edition 0.
TEST_F(SettingsTest, EditionComesFromTheRegistryTypeValue)
{
    const struct {
        const char* name;
        bool keyPresent;
        bool valuePresent;
        DWORD type;
        int edition;
        const char* title;
    } cases[] = {
        {"absent key", false, false, 0, 0, "Olvanis QX"}, {"absent value", true, false, 0, 0, "Olvanis QX"},
        {"Type 1", true, true, 1, 1, "Olvanis QZ"},       {"Type 2", true, true, 2, 0, "Olvanis QX"},
        {"Type 0", true, true, 0, 0, "Olvanis QX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case created; otherwise "absent value" could still find an
        // older Type.
        RegDeleteTree(HKEY_LOCAL_MACHINE, kEditionKey);
        if (c.keyPresent) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kEditionKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                     nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            if (c.valuePresent) {
                ASSERT_EQ(
                    RegSetValueEx(key, "Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.type), sizeof(c.type)),
                    ERROR_SUCCESS);
            }
            RegCloseKey(key);
        }
        // Puts the opposite edition into the store first (1 - 0 = 1, 1 - 1 = 0), so a load that
        // leaves the field alone cannot pass by luck.
        g_settings.Change([&](AppSettings& s) { s.edition = 1 - c.edition; });
        Load("");
        EXPECT_EQ(g_settings->edition, c.edition);
        EXPECT_EQ(GetEditionTitle(), c.title);
    }
}

// The snapshot is held in a local until the vector is filled, so all four positions come from one
// state of the store and the pointers into it stay valid during the copy.
std::vector<int> OverlayPositions()
{
    const auto s = g_settings.Snapshot();
    return std::vector<int>(s->WRITE_SETTING_POS, s->WRITE_SETTING_POS + 4);
}

TEST_F(SettingsTest, OverlayPositionsBecomeAPermutationKeepingTheChangedOne)
{
    // The changed index, or -1 for none, keeps its value; of the others the first holder of a
    // number keeps it, and each repeat takes the lowest number still free. For {3, 1, 3, 0} with
    // index 2 changed, index 2 keeps 3, 1 and 0 stay, and index 0 gets the free 2. For {2, 2, 2,
    // 0} without a change the first 2 stays and the repeats become 1 and 3.
    const struct {
        int before[4];
        int changed;
        int after[4];
    } cases[] = {
        {{2, 2, 2, 0}, -1, {2, 1, 3, 0}}, {{3, 1, 3, 0}, 2, {2, 1, 3, 0}}, {{0, 1, 2, 3}, -1, {0, 1, 2, 3}},
        {{3, 3, 3, 3}, -1, {3, 0, 1, 2}}, {{1, 1, 0, 0}, 1, {2, 1, 0, 3}}, {{0, 0, 0, 0}, 3, {1, 2, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before[0] << c.before[1] << c.before[2] << c.before[3]
                                        << " n=" << c.changed);
        g_settings.Change(
            [&](AppSettings& s) { std::copy(std::begin(c.before), std::end(c.before), s.WRITE_SETTING_POS); });
        ArrangeOverlayPositions(c.changed);
        EXPECT_EQ(OverlayPositions(), std::vector<int>(c.after, c.after + 4));
    }

    // Loading applies the same arrangement with no changed index, so repeats in a file are
    // resolved in favour of the first one.
    Load("[SETTING]\nWRITE_SETTING_POS1=2\nWRITE_SETTING_POS2=2\nWRITE_SETTING_POS3=2\nWRITE_SETTING_POS4=0\n");
    EXPECT_EQ(OverlayPositions(), (std::vector<int>{2, 1, 3, 0}));
}

TEST_F(SettingsTest, ChannelColourIndexAndColours)
{
    // Channel 1 gives 0, and channels 2 and 3 give the stored FL1_COL and FL2_COL. In the rows for
    // channels 0, 4 and 5 the result is the lowest of 1 to 3 that neither of them uses: with 3 and
    // 1 taken it is 2, and with 1 taken twice it is also 2.
    const struct {
        int fl1;
        int fl2;
        int channel;
        int index;
    } cases[] = {
        {3, 1, 4, 2}, {1, 2, 4, 3}, {2, 3, 5, 1}, {1, 1, 4, 2}, {3, 1, 0, 2}, {3, 1, 1, 0}, {3, 1, 2, 3}, {3, 1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "FL1_COL=" << c.fl1 << " FL2_COL=" << c.fl2 << " channel " << c.channel);
        g_settings.Change([&](AppSettings& s) { s.FL1_COL = c.fl1; });
        g_settings.Change([&](AppSettings& s) { s.FL2_COL = c.fl2; });
        EXPECT_EQ(GetChannelColorIndex(c.channel), c.index);
    }

    // A COLORREF keeps red in its low byte, so 0xFF0000 is blue and 0x0000FF is red. Index 0 gives
    // the phase grey, and the unknown index 7 gives white but shares the bitmaps of index 0.
    const struct {
        int fl1;
        COLORREF colour;
        UINT bitmaps[3];
    } colours[] = {
        {0, RGB(127, 127, 127), {351, 352, 353}}, {1, 0xFF0000, {348, 349, 350}}, {2, 0x00FF00, {354, 355, 356}},
        {3, 0x0000FF, {360, 361, 362}},           {7, 0xFFFFFF, {351, 352, 353}},
    };
    // At the default 100 percent the phase grey is white and index 0 would look the same as the
    // unknown index; 50 gives 127 and keeps them apart.
    g_settings.Change([&](AppSettings& s) { s.MIXED_PERCENT = 50; });
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << "colour index " << c.fl1);
        g_settings.Change([&](AppSettings& s) { s.FL1_COL = c.fl1; });
        EXPECT_EQ(GetChannelColor(2), c.colour);
        // Start at 0, a number no row expects, so an output that is left unset fails the
        // comparison.
        UINT normal = 0, checked = 0, pushed = 0;
        EXPECT_EQ(GetChannelButtonBitmaps(2, normal, checked, pushed), TRUE);
        EXPECT_EQ(normal, c.bitmaps[0]);
        EXPECT_EQ(checked, c.bitmaps[1]);
        EXPECT_EQ(pushed, c.bitmaps[2]);
    }
}

TEST_F(SettingsTest, PhaseGreyFollowsMixedPercent)
{
    // The grey is 255 * percent / 100 with the fraction dropped: 50 gives 127.5 and so 127, 1
    // gives 2.55 and so 2. Values outside 0 to 100 end at black or white and do not wrap around in
    // the colour byte.
    const struct {
        int percent;
        COLORREF grey;
    } cases[] = {{100, RGB(255, 255, 255)}, {50, RGB(127, 127, 127)}, {1, RGB(2, 2, 2)},
                 {0, RGB(0, 0, 0)},         {-10, RGB(0, 0, 0)},      {200, RGB(255, 255, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        // Change does not apply the limits used on loading. A file could not bring 0, -10 or 200
        // into the store, so GetPhaseGrey has to cope with them itself.
        g_settings.Change([&](AppSettings& s) { s.MIXED_PERCENT = c.percent; });
        EXPECT_EQ(GetPhaseGrey(), c.grey);
        EXPECT_EQ(GetChannelColor(1), c.grey);
    }
}

TEST_F(SettingsTest, FilterWavelengthsByChannelAndKind)
{
    // Six different numbers, so a mix-up of channel or kind shows. 950 lies outside the accepted
    // range: it is loaded, but has no text.
    Load("[FILTER]\nFL1_DM=505\nFL1_EX=470\nFL1_BA=515\nFL2_DM=565\nFL2_EX=540\nFL2_BA=950\n");
    // Channel 2 is FL1 and channel 3 is FL2; kinds 0, 1 and 2 are DM, EX and BA. A channel or kind
    // outside these gives an empty text.
    const struct {
        int channel;
        int kind;
        const char* text;
    } cases[] = {
        {2, 0, "505"}, {2, 1, "470"}, {2, 2, "515"}, {3, 0, "565"}, {3, 1, "540"}, {3, 2, ""}, // outside 300..900
        {1, 0, ""},    {0, 0, ""},    {4, 1, ""},    {2, 3, ""},    {2, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " kind " << c.kind);
        EXPECT_EQ(GetSettingsFilterWavelengthText(c.channel, c.kind), c.text);
    }

    // The first call replaces the rejected 950 and the second gives the phase channel a wavelength
    // of its own. The last two have a channel or a kind out of range and must change nothing,
    // which is why all three FL1 values are checked again below.
    SetSettingsFilterWavelength(3, 2, 620);
    SetSettingsFilterWavelength(1, 1, 400);
    SetSettingsFilterWavelength(4, 1, 700);
    SetSettingsFilterWavelength(2, 3, 700);
    EXPECT_EQ(g_settings->FL2_BA, 620);
    EXPECT_EQ(GetSettingsFilterWavelengthText(1, 1), "400");
    EXPECT_EQ(GetSettingsFilterWavelengthText(4, 1), "");
    EXPECT_EQ(g_settings->FL1_DM, 505);
    EXPECT_EQ(g_settings->FL1_EX, 470);
    EXPECT_EQ(g_settings->FL1_BA, 515);

    SaveSettings(m_path);
    EXPECT_EQ(Read(m_path, "FILTER", "FL2_BA"), "620");
}

} // namespace

namespace {

using settings_table::Rule;
using settings_table::SettingRow;

// A value for the row that differs from its default and lies inside its limits; reals and texts are
// ones a careless writer would lose (not exact in binary, trailing blanks, quotes).
void SetTestValue(const SettingRow& row, AppSettings& s, int index, const std::string& folder)
{
    // The field is a variant of accessors, each returning a reference to one member of the
    // settings given to it. The visit runs the lambda with the accessor of this row, and T is then
    // the type of the member. The branches have to be if constexpr, since an assignment for one
    // type would not compile for the others.
    std::visit(
        [&](auto ref) {
            using T = std::remove_reference_t<decltype(ref(s))>;
            if constexpr (std::is_same_v<T, std::string>) {
                if (row.rule == Rule::Folder) {
                    // The folder must exist, or loading would replace it with its nearest existing
                    // parent. The blank before the closing slash belongs to the name and must
                    // survive the trip through the file.
                    const std::string own = folder + "/folder " + std::to_string(index) + " /";
                    fs::create_directories(own);
                    ref(s) = own;
                } else {
                    ref(s) = index % 2 ? "\"GFP\" 488 " : " mCherry";
                }
            } else if constexpr (std::is_same_v<T, double>) {
                // Both have two decimals, so even a key written with six loses nothing and can be
                // compared exactly after reading.
                ref(s) = index % 2 ? 1.16 : 0.35;
            } else {
                // Moves 1 to 3 above the default, depending on the index: a default of 4 at index
                // 5 gives 4 + 1 + 2 = 7. Neighbouring rows with the same default so get different
                // values unless a limit steps in, and swapped keys show.
                long long v = row.number + 1 + index % 3;
                if (row.rule == Rule::Bool)
                    v = row.number ? 0 : 1;
                // A value above the upper limit would be clamped on loading and not come back as
                // saved, so the limit itself is taken. If the default already is the limit, one
                // less is used: MIXED_PERCENT has 100 for both and gets 99.
                if ((row.rule == Rule::Unsigned || row.rule == Rule::Signed) && v > row.high)
                    v = row.number != row.high ? row.high : row.number - 1;
                ref(s) = static_cast<T>(v);
            }
        },
        row.field);
}

// Compares exactly, reals included. The accessors take a non-const object, hence the casts;
// nothing is written through them.
bool SameValue(const SettingRow& row, const AppSettings& a, const AppSettings& b)
{
    return std::visit([&](auto ref) { return ref(const_cast<AppSettings&>(a)) == ref(const_cast<AppSettings&>(b)); },
                      row.field);
}

} // namespace

TEST_F(SettingsTest, EverySavedSettingReadsBackAsSaved)
{
    // Starts from the defaults, so rows not changed below keep theirs. Rows with Rule::Fixed are
    // skipped because loading sets them to their fixed value whatever the file says; the
    // comparison at the end still covers those that are saved.
    AppSettings chosen;
    int index = 0;
    for (const auto& row : settings_table::Rows())
        if (row.saved && row.rule != Rule::Fixed)
            SetTestValue(row, chosen, index++, m_folder);
    // Down steps are read only for independent steps, overlay positions form a permutation.
    chosen.INDEPENDENT = 1;
    // Arranges the local settings and not the store. Loading would resolve repeated positions
    // anyway, and the result would then differ from what was chosen.
    ArrangeOverlayPositions(chosen, -1);
    g_settings.Replace(chosen);
    ASSERT_TRUE(SaveSettings(m_path));

    // Back to defaults first, so that a chosen value found after the load can only have come from
    // the file.
    g_settings.Replace(AppSettings{});
    LoadSettings(m_path);
    const auto loaded = g_settings.Snapshot();
    for (const auto& row : settings_table::Rows()) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        if (row.saved) {
            EXPECT_TRUE(SameValue(row, *loaded, chosen));
        } else {
            EXPECT_EQ(Read(m_path, row.section, row.key), "<absent>") << "a key that is only read was written";
        }
    }
}

// One thread publishes numbered generations while another checks that a snapshot holds values of a
// single generation. The worker need not see every generation, only never two mixed.
TEST_F(SettingsTest, AWorkerSeesEachChangeWholeWhileTheInterfaceThreadMakesIt)
{
    constexpr int kChanges = 2000;
    // All four fields are set within one Change, which is the unit that must become visible at
    // once. The 40 extra characters make the text longer than the usual inline buffer of a string,
    // so its memory is replaced with each generation too. The last generation, 2000, is far above
    // the loading limit of MIXED_PERCENT, which Change does not apply.
    const auto publish = [](int generation) {
        g_settings.Change([generation](AppSettings& s) {
            s.TITLE_USER = "user " + std::to_string(generation) + std::string(40, 'x');
            s.TIMELAPSE = "/data/run " + std::to_string(generation) + "/";
            s.CAPTURE_RETRY = generation;
            s.MIXED_PERCENT = generation;
        });
    };
    // Must come before the worker starts: with the default settings MIXED_PERCENT is 100 while the
    // title is no "user 100" text, and the worker would report that as torn.
    publish(0);
    std::atomic<bool> torn{false};
    std::thread worker([&] {
        for (;;) {
            // One round works on one snapshot.
            const auto s = g_settings.Snapshot();
            // The number in this field says which generation the snapshot claims to be, and the
            // other three are checked against it.
            const int generation = s->MIXED_PERCENT;
            if (s->TITLE_USER != "user " + std::to_string(generation) + std::string(40, 'x') ||
                s->TIMELAPSE != "/data/run " + std::to_string(generation) + "/" || s->CAPTURE_RETRY != generation)
                torn = true;
            // The last generation stays in the store once it is published, so the worker meets it
            // even after skipping others, and the loop ends. A change to the final number
            // published must keep this equality true, or the join below waits forever.
            if (generation == kChanges)
                return;
        }
    });
    for (int generation = 1; generation <= kChanges; ++generation)
        publish(generation);
    // The join makes the result final before it is read and keeps the worker from running on into
    // TearDown, which replaces the settings. A std::thread destroyed while still joinable would
    // end the program.
    worker.join();
    EXPECT_FALSE(torn);
}
