/*
 * Checks the file name, path, time and number formatting of PathUtil.h, and its functions that
 * look for or create folders. The text tests are tables of input and expected output and leave the
 * disk alone. The folder tests work on real directories: a scratch folder rebuilt for each test,
 * and the locations named by HOME, XDG_CONFIG_HOME and XDG_DATA_HOME, which the environment has to
 * supply. The last test installs a process-wide folder chooser and takes it out again.
 */
#include "PathUtil.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;
using tevok::test::SandboxDir;

namespace {

// An unset variable becomes an empty string, since a std::string must not be built from a null
// pointer.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string DocumentsFolder() { return Env("HOME") + "/Documents/"; }

} // namespace

TEST(PathUtilNames, BuildNumberedFileName)
{
    // Without a "&r" marker the serial goes last, after the Z part; with one, the first marker
    // takes the serial, later ones vanish and the Z part ends the name. A z of 0 adds nothing.
    // Five digits are a minimum width, so 123456 is kept whole.
    struct Case {
        const char* base;
        int z;
        int serial;
        bool noNumber;
        const char* expected;
    } cases[] = {
        {"img", 0, 7, false, "img_00007"},
        {"img", 2, 7, false, "img_Z2_00007"},
        {"img", 0, 7, true, "img"},
        {"img", 3, 7, true, "img_Z3"},
        {"exp&r_a", 2, 7, false, "exp00007_a_Z2"},
        {"exp&r_a", 0, 7, true, "exp_a"},
        {"a&rb&rc", 0, 12, false, "a00012bc"},
        {"&r", 0, 123456, false, "123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(BuildNumberedFileName(c.base, c.z, c.serial, c.noNumber), c.expected);
    }
}

TEST(PathUtilNames, RemoveExtensionAndFolderOfPath)
{
    // Only the last extension goes, so "img.tar.gz" keeps ".tar". The folder keeps its final
    // slash, which lets folder and title be joined directly.
    struct Case {
        const char* path;
        const char* whole;
        const char* title;
        const char* folder;
    } cases[] = {
        {"/data/run/img_00001.ids", "/data/run/img_00001", "img_00001", "/data/run/"},
        {"/data/run.v2/img.tar.gz", "/data/run.v2/img.tar", "img.tar", "/data/run.v2/"},
        // A point in a folder name is not an extension of a file that has none.
        {"/data.old/file", "/data.old/file", "file", "/data.old/"},
        {"file.txt", "file", "file", ""},
        {"file", "file", "file", ""},
        {"/data/", "/data/", "", "/data/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RemoveExtension(c.path, false), c.whole);
        EXPECT_EQ(RemoveExtension(c.path, true), c.title);
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder);
    }
}

TEST(PathUtilText, ParseTimeText)
{
    // Fields are read from the right, so "90" is seconds and "1:30" minutes and seconds. Oversized
    // fields carry over: 1:99:99 is 3600 + 5940 + 99 = 9639 seconds, or 2:40:39. The cap applies
    // to whole days and keeps the remaining hours: 1000 hours are 41 days and 16 hours, giving 40
    // days and 16 hours, or 976. Hence 984 hours end up below 983:59:59. The 24-digit value leaves
    // 10 hours after division by 24, although it does not fit in 64 bits.
    struct Case {
        const char* text;
        int seconds;
        const char* normalized;
    } cases[] = {
        {"", 0, "0:00:00"},
        {"abc", 0, "0:00:00"},
        {"1:30", 90, "0:01:30"},
        {"90", 90, "0:01:30"},
        {"7", 7, "0:00:07"},
        {"12:00:00", 43200, "12:00:00"},
        {"1:99:99", 2 * 3600 + 40 * 60 + 39, "2:40:39"},
        {"23:59:59", 86399, "23:59:59"},
        {"48:00:00", 2 * 86400, "48:00:00"},
        // Days are capped at 40.
        {"1000:00:00", 40 * 86400 + 16 * 3600, "976:00:00"},
        {"983:59:59", 40 * 86400 + 23 * 3600 + 3599, "983:59:59"},
        {"984:00:00", 40 * 86400, "960:00:00"},
        {"123456789012345678901234:00:00", 40 * 86400 + 10 * 3600, "970:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTimeText(c.text), c.seconds);
        EXPECT_EQ(NormalizeTimeText(c.text), c.normalized);
    }
}

TEST(PathUtilText, ElapsedTimeForms)
{
    // The hours form wins when both flags are set. The largest unit does not roll over: 3725
    // seconds are 62 minutes in the minutes form, and 90000 seconds are 25 hours, not a day and an
    // hour.
    struct Case {
        int seconds;
        bool minutesForm;
        bool hoursForm;
        const char* expected;
    } cases[] = {
        {3725, false, true, "1h 02m 05s"}, {3725, true, true, "1h 02m 05s"},    {3725, true, false, "62m 05s"},
        {3725, false, false, "3725s"},     {90000, false, true, "25h 00m 00s"}, {0, true, false, "0m 00s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatElapsedTime(c.seconds, c.minutesForm, c.hoursForm), c.expected);
    }
    EXPECT_EQ(FormatHms(90061), "25:01:01");
}

TEST(PathUtilText, Separators)
{
    struct Case {
        std::uint64_t value;
        const char* expected;
    } numbers[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatNumberWithSeparators(c.value, 3, ','), c.expected);
    }
    EXPECT_EQ(InsertThousandsSeparators("1234567.891", 3, ','), "1,234,567.891");
    // Digits after the decimal point are not grouped, however many there are.
    EXPECT_EQ(InsertThousandsSeparators("123.4567", 3, ','), "123.4567");
    EXPECT_EQ(InsertThousandsSeparators("12345678", 4, '\''), "1234'5678");
}

TEST(PathUtilText, ByteSizes)
{
    // Three digits are shown once the value is in KB or above, cut rather than rounded: 614400 x
    // 300 bytes are 175.78 MB and print as 175. Whole parts of four digits stay whole, as in 5000
    // GB, which does not move to a larger unit.
    struct Case {
        std::uint64_t bytes;
        const char* expected;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10239, "9.99 KB"}, // cut, not rounded up to four digits
        {15 * 1024 + 512, "15.5 KB"},
        {1023 * 1024, "1023 KB"},
        {1024 * 1024, "1.00 MB"},
        {614400ull * 300, "175 MB"},
        {155ull << 30, "155 GB"},
        {5000ull << 30, "5000 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatByteSize(c.bytes), c.expected);
    }
}

TEST(PathUtilText, WavelengthsTenthsAndTrimmedNumbers)
{
    // The range from 300 to 900 includes both ends; outside it the flag chooses between "0" and an
    // empty text.
    struct Wavelength {
        int nm;
        bool zeroForm;
        const char* expected;
    } wavelengths[] = {
        {299, true, "0"},    {299, false, ""}, {300, false, "300"}, {900, true, "900"},
        {900, false, "900"}, {901, true, "0"}, {0, false, ""},
    };
    for (const Wavelength& c : wavelengths) {
        SCOPED_TRACE(c.nm);
        EXPECT_EQ(FormatWavelength(c.nm, c.zeroForm), c.expected);
    }

    // The second decimal is cut, so 37.55 gives 375, and the minus sign covers the fraction too:
    // -1.5 is -15, not -5.
    struct Tenths {
        const char* text;
        int value;
    } parsed[] = {
        {"37.55", 375}, {"12.34", 123}, {"12", 120}, {"12.", 120}, {"0.5", 5}, {"", 0}, {"-1.5", -15},
    };
    for (const Tenths& c : parsed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTenths(c.text), c.value);
    }
    EXPECT_EQ(FormatPositiveTenths(375), "37.5");
    EXPECT_EQ(FormatPositiveTenths(5), "0.5");
    EXPECT_EQ(FormatPositiveTenths(0), "");
    EXPECT_EQ(FormatPositiveTenths(-12), "");

    // The decimals are an upper limit: trailing zeros go, and the point with them. Zeros of the
    // whole part must survive, which 10.0 with no decimals and 100.0 check.
    struct Trimmed {
        double value;
        int decimals;
        const char* expected;
    } trimmed[] = {
        {10.0, 2, "10"},   {2.5, 2, "2.5"}, {3.333333, 2, "3.33"}, {0.0, 2, "0"},
        {100.0, 2, "100"}, {10.0, 0, "10"}, {1.005, 3, "1.005"},
    };
    for (const Trimmed& c : trimmed) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatTrimmedNumber(c.value, c.decimals), c.expected);
    }
}

TEST(PathUtilText, FormatDateTimeInLocalTime)
{
    // The moment is built from local calendar fields, so the expected texts hold in whatever time
    // zone the test runs. Years count from 1900 and months from 0, which makes 2 March.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    const std::int64_t time = std::mktime(&local);

    EXPECT_EQ(FormatDateTime(time, false), "Mar/05 02:07 PM");
    EXPECT_EQ(FormatDateTime(time, true), "Thursday, March 05, 2026 14:07:09");
}

// Gives each test an empty folder of its own; clearing it in SetUp as well covers remains of a run
// that ended before TearDown. The path ends in a slash, so names can be appended directly.
class PathUtilFolders : public testing::Test {
protected:
    void SetUp() override
    {
        root = SandboxDir() + "/folders/";
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root;
};

TEST_F(PathUtilFolders, FindExistingFolderFallsBackToNearestParent)
{
    fs::create_directories(root + "run/day1");
    // The search climbs to the nearest level that exists: with "deleted/deeper" missing, it stops
    // at "run/". A relative or empty text has no such parent and ends at the documents folder.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {root + "run/day1", root + "run/day1/"},      {root + "run/day1/", root + "run/day1/"},
        {root + "run/deleted/deeper", root + "run/"}, {root + "run/day1/file.ids", root + "run/day1/"},
        {"relative/missing", DocumentsFolder()},      {"", DocumentsFolder()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The function also rewrites its argument with the folder found, so it gets a copy and
        // both results are compared.
        std::string text = c.text;
        EXPECT_EQ(FindExistingFolder(text), c.expected);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(PathUtilFolders, EnsureFolderCreatesAllLevels)
{
    std::string text = root + "a/b/c";
    EXPECT_EQ(EnsureFolder(text), root + "a/b/c/");
    EXPECT_TRUE(fs::is_directory(root + "a/b/c"));

    std::string existing = root + "a/";
    EXPECT_EQ(EnsureFolder(existing), root + "a/");

    std::string empty;
    EXPECT_EQ(EnsureFolder(empty), DocumentsFolder());

    // The separator appended is "/", and a second call adds no other. An empty text stays empty,
    // because a lone "/" would name the root folder.
    std::string appended = "x";
    EXPECT_EQ(AppendBackslash(appended), "x/");
    EXPECT_EQ(AppendBackslash(appended), "x/");
    std::string nothing;
    EXPECT_EQ(AppendBackslash(nothing), "");
}

TEST_F(PathUtilFolders, FixedLocationsAreCreatedBelowTheKnownFolders)
{
    // Both variables must be set: with an empty value the removals below would act on "/Corvo" at
    // the root of the file system.
    const std::string appData = Env("XDG_CONFIG_HOME");
    const std::string commonDocs = Env("XDG_DATA_HOME");
    EXPECT_EQ(GetAppDataFolder(), appData);
    EXPECT_EQ(GetCommonDocumentsFolder(), commonDocs);

    fs::remove_all(appData + "/Corvo");
    EXPECT_EQ(GetIniFilePath(), appData + "/Corvo/OlvanisQX/OlvanisQX.ini");
    EXPECT_TRUE(fs::is_directory(appData + "/Corvo/OlvanisQX"));
    // Created again on every request.
    fs::remove_all(appData + "/Corvo");
    // Called for its side effect alone: asking for the path has to bring back a folder deleted
    // since the last request.
    GetIniFilePath();
    EXPECT_TRUE(fs::is_directory(appData + "/Corvo/OlvanisQX"));

    EXPECT_EQ(GetCsvFilePath(), commonDocs + "/Corvo/OlvanisQX/OlvanisQX.csv");
    EXPECT_TRUE(fs::is_directory(commonDocs + "/Corvo/OlvanisQX"));

    fs::remove_all(commonDocs + "/Corvo/Shared");
    EXPECT_EQ(GetLogFolder(), commonDocs + "/Corvo/Shared/Data/");
    struct stat info { };
    ASSERT_EQ(stat((commonDocs + "/Corvo/Shared/Data").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PathUtilFolders, TheProgramsOwnFoldersAreTheUsersAloneWhateverTheUmask)
{
    const std::string appData = Env("XDG_CONFIG_HOME");
    const std::string commonDocs = Env("XDG_DATA_HOME");
    // The folders have to go first, since one that already exists could show the mode of an
    // earlier creation.
    fs::remove_all(appData + "/Corvo");
    fs::remove_all(commonDocs + "/Corvo");
    // With a umask of 0 nothing is masked out, so a mode of 0700 can come only from the code that
    // creates the folders. A usual umask of 022 would turn 0777 into 0755 and hide part of what
    // was requested.
    const mode_t saved = umask(0);
    GetIniFilePath();
    GetCsvFilePath();
    // The umask belongs to the whole process, so it is restored before the assertions: a failing
    // ASSERT_EQ leaves the test at once.
    umask(saved);
    for (const std::string& folder :
         {appData + "/Corvo", appData + "/Corvo/OlvanisQX", commonDocs + "/Corvo", commonDocs + "/Corvo/OlvanisQX"}) {
        SCOPED_TRACE(folder);
        struct stat info { };
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(PathUtilFolders, FileAndDiskSizes)
{
    tevok::test::WriteFileText(root + "five.bin", "12345");
    EXPECT_EQ(GetFileSize64(root + "five.bin"), 5u);
    // A missing file reads as size 0, the same as an empty one, so the size alone cannot show
    // whether a file exists.
    EXPECT_EQ(GetFileSize64(root + "missing.bin"), 0u);
    EXPECT_GT(GetDiskFreeBytes(root), 0u);
    EXPECT_EQ(GetDiskFreeBytes(root + "missing/"), 0u);
}

TEST(PathUtilBrowse, BrowseForFolderGoesThroughTheInstalledHandler)
{
    std::string path = "/start/";
    // Without a handler the call reports a cancelled choice and leaves the path alone. This relies
    // on no earlier test having left a handler installed.
    EXPECT_FALSE(BrowseForFolder(path));
    EXPECT_EQ(path, "/start/");

    std::string offered;
    // The handler sees the current path as its starting point and returns the choice through the
    // same string. The result is passed on as given, with no slash added to "/chosen".
    SetBrowseForFolderHandler([&](std::string& p) {
        offered = p;
        p = "/chosen";
        return true;
    });
    EXPECT_TRUE(BrowseForFolder(path));
    EXPECT_EQ(offered, "/start/");
    EXPECT_EQ(path, "/chosen");

    SetBrowseForFolderHandler([](std::string&) { return false; });
    std::string kept = "/kept/";
    EXPECT_FALSE(BrowseForFolder(kept));
    EXPECT_EQ(kept, "/kept/");
    // The handler outlives the test, so it is removed to give later callers the state checked at
    // the start.
    SetBrowseForFolderHandler(nullptr);
}
