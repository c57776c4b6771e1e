/*
 * Tests CLogFile against real files in the log folder: line format, buffering, rotation into
 * numbered generations, threads, permissions and links. The fixture empties the folder, saves the
 * global settings and installs a manual clock before each test, so time stamps are fixed and can
 * be compared as text. Most tests open a log through OpenLog, write to it and read the file back;
 * whether the file exists shows whether lines are still buffered.
 */
#include "LogFile.h"

#include "PathUtil.h"
#include "Settings.h"
#include "TestSandbox.h"

#include "win/Clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// 2,097,152 bytes, the largest size the tests expect to stay without rotation.
constexpr std::size_t kTwoMiB = 0x200000;

// A final newline adds no empty line: "a\nb\n" gives two entries, and so does "a\nb".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Sets access and modification time in seconds since 1970. With AT_SYMLINK_NOFOLLOW a link would
// get the time itself, not its target. A failed ASSERT leaves only this helper, not the calling
// test.
void SetModified(const std::string& path, std::int64_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = GetLogFolder();
        // The folder is shared by the tests, and a leftover file would change what rotation does.
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        // LogNotDeleteKeepsGrowingTheFile changes the global settings; TearDown puts this copy
        // back.
        savedSettings = *g_settings.Snapshot();
        // The third field is the day of the week, so this is Thursday, 5 March 2026, 14:07:09.042
        // local time.
        SYSTEMTIME start{2026, 3, 4, 5, 14, 7, 9, 42};
        clock = std::make_shared<win::ManualClock>(win::LocalTimeToUnixMs(start));
        // Time stands still until a test calls Advance; the replacement lasts as long as the
        // fixture object.
        scopedClock = std::make_unique<win::ScopedClock>(clock);
    }
    void TearDown() override { g_settings.Replace(savedSettings); }

    // The log is opened the way start-up opens the application log.
    std::unique_ptr<CLogFile> OpenLog(const std::string& name = "TevokApp.txt", int threshold = 50)
    {
        auto log = std::make_unique<CLogFile>();
        log->Open(name);
        // A threshold of 1 puts each line on disk at once, while the default of 50 lets a test
        // observe buffering.
        log->SetFlushThreshold(threshold);
        return log;
    }

    // Plain concatenation: the folder string has to end with its separator.
    std::string Path(const std::string& name) const { return folder + name; }
    // Generation(1) is TevokApp.1.txt in the log folder.
    std::string Generation(int n) const { return Path("TevokApp." + std::to_string(n) + ".txt"); }

    std::string folder;
    AppSettings savedSettings;
    std::shared_ptr<win::ManualClock> clock;
    std::unique_ptr<win::ScopedClock> scopedClock;
};

TEST_F(LogFileTest, LineFormat)
{
    // The source is right-aligned in 20 columns, so the 13 letters of CameraControl follow 7
    // spaces; a longer source is kept whole. Percent signs in a message must come out unchanged,
    // as Write does not treat it as a format.
    struct Case {
        const char* source;
        const char* message;
        int level;
        const char* expected;
    } cases[] = {
        {"CameraControl", "Connected", 0, "0,20260305140709.042,       CameraControl,Connected\n"},
        {"Microscope Communication error[PutSetting].", "hr=0x80004005", 2,
         "2,20260305140709.042,Microscope Communication error[PutSetting].,hr=0x80004005\n"},
        {"TevokDlg", "100% done %s %d", 1, "1,20260305140709.042,            TevokDlg,100% done %s %d\n"},
        {"", "", 0, "0,20260305140709.042,                    ,\n"},
    };
    auto log = OpenLog("TevokApp.txt", 1);
    std::string expected;
    for (const Case& c : cases) {
        log->Write(c.source, c.message, c.level);
        expected += c.expected;
    }
    EXPECT_EQ(ReadFileText(Path("TevokApp.txt")), expected);

    // One hour and 958 ms after 14:07:09.042 is 15:07:10.000, which carries into the seconds.
    clock->Advance(1000 * 3600 + 958);
    log->Write("RoundEngine", "next", 0);
    EXPECT_EQ(Lines(ReadFileText(Path("TevokApp.txt"))).back(), "0,20260305150710.000,         RoundEngine,next");
}

TEST_F(LogFileTest, BannerAndFreeFormLines)
{
    auto log = OpenLog("TevokAF.txt", 1);
    log->WriteBanner("Autofocus");
    // 12.25 is exact in binary and a tie, so one decimal rounds to the even digit, 12.2.
    log->Printf("step %d contrast %.1f 50%%\n", 3, 12.25);
    // A formatted text of 2,000 characters is expected to be cut to 1,023. Printf adds neither a
    // time stamp nor a newline, so the file ends with the last x.
    log->Printf("%s", std::string(2000, 'x').c_str());

    const std::string banner = "### Autofocus : " + FormatDateTime(win::UnixTimeNow(), true) + " ###\n";
    EXPECT_EQ(ReadFileText(Path("TevokAF.txt")), banner + "step 3 contrast 12.2 50%\n" + std::string(1023, 'x'));
    EXPECT_NE(banner.find("2026"), std::string::npos);
}

TEST_F(LogFileTest, BulkLinesAreWrittenWhenTheThresholdIsReached)
{
    auto log = OpenLog();
    // One line short of the threshold: not even the file may exist yet.
    for (int i = 1; i <= 49; ++i)
        log->Write("Engine", "line " + std::to_string(i), 0);
    EXPECT_FALSE(FileExists(Path("TevokApp.txt")));

    log->Write("Engine", "line 50", 0);
    const auto lines = Lines(ReadFileText(Path("TevokApp.txt")));
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(lines[i].ends_with(",line " + std::to_string(i + 1))) << lines[i];
}

TEST_F(LogFileTest, WarningsAndErrorsAreWrittenAtOnce)
{
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        // Removes the file of the first pass, to which the second would otherwise append.
        fs::remove(Path("TevokApp.txt"));
        auto log = OpenLog();
        for (int i = 0; i < 3; ++i)
            log->Write("Engine", "info", 0);
        EXPECT_FALSE(FileExists(Path("TevokApp.txt")));
        // A line of level 1 or 2 takes the three waiting lines to disk with it and stays behind
        // them, so the order is kept.
        log->Write("Engine", "failure", level);
        const auto lines = Lines(ReadFileText(Path("TevokApp.txt")));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_TRUE(lines[3].starts_with(std::to_string(level) + ","));
    }
}

TEST_F(LogFileTest, AutofocusLogKeepsLinesUntilFlushed)
{
    auto log = OpenLog("TevokAF.txt");
    // With bulk flushing off, 120 lines pass the threshold of 50 without being written.
    log->SetBulkFlush(FALSE);
    for (int i = 0; i < 120; ++i)
        log->Printf("%d,%d\n", i, i * 10);
    EXPECT_FALSE(FileExists(Path("TevokAF.txt")));

    log->Flush();
    EXPECT_EQ(Lines(ReadFileText(Path("TevokAF.txt"))).size(), 120u);

    log->Printf("curve\n");
    EXPECT_EQ(Lines(ReadFileText(Path("TevokAF.txt"))).size(), 120u);
    // The warning forces out the waiting "curve" line as well: 120 + 1 + 1 = 122.
    log->Write("Autofocus", "lost focus", 1);
    EXPECT_EQ(Lines(ReadFileText(Path("TevokAF.txt"))).size(), 122u);
}

TEST_F(LogFileTest, DisabledLogWritesNothing)
{
    {
        // The inner block destroys the log before the check, so a write from the destructor would
        // be noticed too.
        auto log = OpenLog("TevokAF.txt", 1);
        log->SetEnabled(FALSE);
        log->WriteBanner("Autofocus");
        log->Write("Autofocus", "error", 2);
        log->Flush();
    }
    EXPECT_FALSE(FileExists(Path("TevokAF.txt")));
}

TEST_F(LogFileTest, DestructionWritesBufferedLines)
{
    {
        auto log = OpenLog();
        // A single line, far below the threshold, so only the destructor can have written it.
        log->Write("Engine", "last words", 0);
        EXPECT_FALSE(FileExists(Path("TevokApp.txt")));
    }
    EXPECT_EQ(Lines(ReadFileText(Path("TevokApp.txt"))).size(), 1u);
}

TEST_F(LogFileTest, RotatesOnlyAboveTwoMebibytes)
{
    struct Case {
        // Exactly 2 MiB still stays; one byte more rotates.
        std::size_t size;
        bool rotates;
    } cases[] = {{kTwoMiB - 1, false}, {kTwoMiB, false}, {kTwoMiB + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        const std::string old(c.size, 'o');
        WriteFileText(Path("TevokApp.txt"), old);

        auto log = OpenLog();
        log->Write("Engine", "new", 2);
        const std::string current = ReadFileText(Path("TevokApp.txt"));
        // Without rotation the new line follows the old bytes, which are skipped here. The min
        // keeps substr from throwing if the file came out shorter than before.
        const std::string written = c.rotates ? current : current.substr(std::min(c.size, current.size()));
        EXPECT_TRUE(written.starts_with("2,") && written.ends_with(",new\n")) << written.substr(0, 80);
        EXPECT_EQ(Lines(written).size(), 1u);
        if (c.rotates) {
            // The old content must arrive whole in generation 1, leaving just the new line in the
            // current file.
            EXPECT_EQ(ReadFileText(Generation(1)), old);
        } else {
            EXPECT_FALSE(FileExists(Generation(1)));
            EXPECT_TRUE(current.starts_with(old));
        }
    }
}

TEST_F(LogFileTest, RotationFillsTheFirstMissingGeneration)
{
    // Generations 1 to 4 get fixed times a minute apart, 4 being the newest.
    for (int n = 1; n <= 4; ++n) {
        WriteFileText(Generation(n), "generation " + std::to_string(n));
        SetModified(Generation(n), 1700000000 + n * 60);
    }
    auto log = OpenLog();
    for (int expected : {5, 6}) {
        SCOPED_TRACE(expected);
        // The file outgrows the limit while the log is already open, so its size has to be
        // examined when writing. The fill letter differs per round, 'f' for 5 and 'g' for 6, to
        // tell the rotated files apart.
        WriteFileText(Path("TevokApp.txt"), std::string(kTwoMiB + 1, 'a' + expected));
        log->Write("Engine", "rotate", 2);
        EXPECT_EQ(ReadFileText(Generation(expected)), std::string(kTwoMiB + 1, 'a' + expected));
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(ReadFileText(Generation(n)), "generation " + std::to_string(n));
}

TEST_F(LogFileTest, RotationReplacesTheOldestWhenAllGenerationsExist)
{
    // Written in the order 5, 6, 7, 8, 9, 1, 2, 3, 4 would be next: 4 is the oldest.
    const int order[] = {4, 5, 6, 7, 8, 9, 1, 2, 3};
    // Generation 4 gets the earliest time and generation 3 the latest, 480 seconds on, so the
    // choice cannot rest on the lowest or highest number.
    for (int i = 0; i < 9; ++i) {
        WriteFileText(Generation(order[i]), "generation " + std::to_string(order[i]));
        SetModified(Generation(order[i]), 1700000000 + i * 60);
    }
    auto log = OpenLog();
    WriteFileText(Path("TevokApp.txt"), std::string(kTwoMiB + 1, 'z'));
    log->Write("Engine", "rotate", 2);

    EXPECT_EQ(ReadFileText(Generation(4)), std::string(kTwoMiB + 1, 'z'));
    for (int n : {1, 2, 3, 5, 6, 7, 8, 9})
        EXPECT_EQ(ReadFileText(Generation(n)), "generation " + std::to_string(n));
}

TEST_F(LogFileTest, RotationWrapsFromTheNinthToTheFirstGeneration)
{
    // Leaves generation 9 as the only free number, so the first rotation must take it.
    for (int n = 1; n <= 8; ++n) {
        WriteFileText(Generation(n), "generation " + std::to_string(n));
        SetModified(Generation(n), 1700000000 + n * 60);
    }
    auto log = OpenLog();
    // After the first round all nine exist. Generation 9 was written during the test and is
    // therefore newer than the fixed times, which leaves generation 1 as the oldest.
    for (int expected : {9, 1}) {
        SCOPED_TRACE(expected);
        WriteFileText(Path("TevokApp.txt"), std::string(kTwoMiB + 1, 'a' + expected));
        log->Write("Engine", "rotate", 2);
        EXPECT_EQ(ReadFileText(Generation(expected)), std::string(kTwoMiB + 1, 'a' + expected));
    }
}

TEST_F(LogFileTest, LogNotDeleteKeepsGrowingTheFile)
{
    // With this setting the oversized file must not be rotated, only appended to.
    g_settings.Change([&](AppSettings& s) { s.LOG_NOT_DELETE = 1; });
    WriteFileText(Path("TevokApp.txt"), std::string(kTwoMiB + 1, 'o'));
    auto log = OpenLog();
    log->Write("Engine", "kept", 2);
    EXPECT_FALSE(FileExists(Generation(1)));
    EXPECT_GT(ReadFileText(Path("TevokApp.txt")).size(), kTwoMiB + 1);
}

TEST_F(LogFileTest, LinesFromSeveralThreadsDoNotInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    // The low threshold makes flushes frequent, so they fall between the writes of other threads.
    auto log = OpenLog("TevokApp.txt", 7);
    const std::string padding(200, '.');
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each 50th line is a warning, which forces a write in addition to those the threshold
            // causes.
            for (int i = 0; i < kLines; ++i)
                log->Write("Worker" + std::to_string(t), std::to_string(i) + padding, i % 50 == 0 ? 1 : 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Writes the lines still below the threshold, so that all 8 * 300 = 2,400 can be counted.
    log->Flush();

    const auto lines = Lines(ReadFileText(Path("TevokApp.txt")));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // The line number expected next from each thread. Threads may mix freely, but the lines of one
    // thread must keep their order.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        const std::size_t source = line.find("Worker");
        ASSERT_NE(source, std::string::npos) << line;
        // stoi stops at the comma after the number: "Worker3,17" gives 3.
        const int t = std::stoi(line.substr(source + 6));
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Compares the whole line, so a torn or mixed one fails. The clock stands still, which
        // makes the stamp constant, and the 7 characters of a name such as Worker3 follow 13
        // spaces.
        EXPECT_EQ(line,
                  std::string(next[t] % 50 == 0 ? "1" : "0") + ",20260305140709.042,             Worker" +
                      std::to_string(t) + "," + std::to_string(next[t]) + padding);
        ++next[t];
    }
}

TEST_F(LogFileTest, FilesArePrivateToTheUser)
{
    auto log = OpenLog("TevokApp.txt", 1);
    log->Write("Engine", "private", 0);
    struct stat info { };
    ASSERT_EQ(stat(Path("TevokApp.txt").c_str(), &info), 0);
    // The mask removes the file type bits. Only the owner may read and write the file, and only
    // the owner may enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LogFileTest, SymbolicLinksInTheLogFolderAreNotFollowed)
{
    const std::string outside = SandboxDir() + "/outside.txt";
    WriteFileText(outside, "precious");
    // The log's own path is a link here: the line must neither reach the target nor replace the
    // link.
    fs::create_symlink(outside, Path("TevokApp.txt"));
    {
        auto log = OpenLog("TevokApp.txt", 1);
        log->Write("Engine", "error", 2);
    }
    EXPECT_EQ(ReadFileText(outside), "precious");
    EXPECT_TRUE(fs::is_symlink(Path("TevokApp.txt")));

    // A link at the chosen generation path is replaced, not written or deleted through.
    fs::remove(Path("TevokApp.txt"));
    // Second half: the link now stands at generation 1, where the rotation is expected to land.
    // Afterwards generation 1 must be a regular file with the old log's content, and the target
    // must be untouched.
    fs::create_symlink(outside, Generation(1));
    WriteFileText(Generation(9), "generation 9");
    SetModified(Generation(9), 1700000000);
    SetModified(outside, 1600000000);
    WriteFileText(Path("TevokApp.txt"), std::string(kTwoMiB + 1, 'o'));
    {
        auto log = OpenLog("TevokApp.txt", 1);
        log->Write("Engine", "rotate", 2);
    }
    EXPECT_EQ(ReadFileText(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(Generation(1)));
    EXPECT_EQ(ReadFileText(Generation(1)), std::string(kTwoMiB + 1, 'o'));
}

TEST_F(LogFileTest, NamesOutsideTheLogFolderAreRefused)
{
    // Covers parent and subfolder paths, the bare dot names and the empty name. The backslash
    // counts as a separator too, although POSIX would accept it in a file name.
    const char* names[] = {"../escape.txt", "sub/TevokApp.txt", "..\\escape.txt", "..", ".", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A log with a refused name must still accept Write and Flush, without creating a file.
        auto log = OpenLog(name, 1);
        log->Write("Engine", "error", 2);
        log->Flush();
    }
    EXPECT_FALSE(FileExists(folder + "../escape.txt"));
    EXPECT_FALSE(FileExists(folder + "..\\escape.txt"));
    // Also covers the names without a check of their own, such as the one in a subfolder.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(LogFileTest, DebugTraceHasALocalTimePrefix)
{
    // Capturing has to start before the trace is written; fetching the output ends it.
    testing::internal::CaptureStderr();
    DebugTrace("### OnStreamStop : %d 100%%\n", 3);
    const std::string output = testing::internal::GetCapturedStderr();
    // Searches instead of comparing the whole, so other output on stderr does no harm. The stamp
    // is the fixture's fixed time.
    EXPECT_NE(output.find("2026-03-05 14:07:09.042 ### OnStreamStop : 3 100%\n"), std::string::npos) << output;
}

} // namespace
