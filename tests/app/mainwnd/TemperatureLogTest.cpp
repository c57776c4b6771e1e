// The incubation temperature log: its lines, the sampling once a minute, the shared log's appends
// and trim, the experiment's log and its read-back.
#include "MainWindowSupport.h"
#include "MessagePump.h"
#include "TemperatureLogLines.h"

#include "DeviceMessages.h"

#include "win/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mainwndtest {
namespace {

// Checks the temperature log in two layers. The first tests call the line functions alone:
// formatting, parsing, reading a whole log and counting expired lines. The TemperatureLogTest
// cases then drive a window, mostly under a manual clock: StartLogging takes the first sample,
// Tick lets minutes pass, and the append, close or trim that follows is compared with the files on
// disk. Two logs are involved, the shared one at GetCsvFilePath() with its .bak and one beside
// each experiment. Times are local and in whole seconds.
std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    return win::LocalTimeToUnixMs(st) / 1000;
}

// Temperatures are in tenths of a degree, so 370 is 37.0. The arguments follow the column order of
// a log line, with chamberB last.
CTemperatureSample Sample(int chamberA, int water, int outside, int stable, int timelapse, int chamberB)
{
    CTemperatureSample s;
    s.chamberA = chamberA;
    s.water = water;
    s.outside = outside;
    s.stable = stable;
    s.timelapse = timelapse;
    s.chamberB = chamberB;
    return s;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the window reads it. Existing content is replaced.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each line is formatted and then read back. Zero and negative temperatures are written as empty
// fields and return as 0, so the -5 for water cannot survive the round trip and is raised to 0 in
// the expected sample.
TEST(TemperatureLogLines, SampleLinesAndTheirReading)
{
    const std::int64_t t = LocalTime(2026, 3, 14, 9, 5, 7);
    struct Case {
        const char* name;
        CTemperatureSample sample;
        const char* line;
    };
    const Case cases[] = {
        {"all values", Sample(370, 365, 231, 1, 1, 372), "20260314090507,37.0,36.5,23.1,1,1,37.2\n"},
        {"zero and below are empty", Sample(0, -5, 231, 0, 0, 0), "20260314090507,,,23.1,0,0,\n"},
        {"tenths below one degree", Sample(5, 9, 10, 0, 1, 1), "20260314090507,0.5,0.9,1.0,0,1,0.1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTemperatureLine(t, c.sample), c.line);
        std::int64_t time = 0;
        // Starts at -1 throughout, so a field that the parser left untouched would show up in the
        // comparison.
        CTemperatureSample read = Sample(-1, -1, -1, -1, -1, -1);
        std::string line = c.line;
        // The formatter ends a line with a newline, while the parser is given the line without it.
        line.pop_back();
        ASSERT_TRUE(ParseTemperatureLine(line, time, read));
        EXPECT_EQ(time, t);
        CTemperatureSample expected = c.sample;
        expected.water = std::max(expected.water, 0);
        EXPECT_EQ(read, expected);
    }
}

// A line counts as a sample by its time alone: fourteen digits that form a real date. Thirteen
// digits or month 13 are refused. Missing or empty fields read as 0, and any non-zero flag becomes
// 1, as with the 7 and 2.
TEST(TemperatureLogLines, WhichLinesAreSamples)
{
    struct Case {
        const char* line;
        bool sample;
        CTemperatureSample values;
    };
    const Case cases[] = {
        {"20260314090507,37.0,36.5,23.1,1,0,37.2", true, Sample(370, 365, 231, 1, 0, 372)},
        // A sensor that read nothing still took its minute.
        {"20260314090507,0.0,36.5,,0,0,", true, Sample(0, 365, 0, 0, 0, 0)},
        {"20260314090507,37.0,36.5", true, Sample(370, 365, 0, 0, 0, 0)},
        {"20260314090507,37.0,36.5,23.1,7,2", true, Sample(370, 365, 231, 1, 1, 0)},
        {"Time,Chamber,Water,Outside,Stable,Timelapse", false, {}},
        {"", false, {}},
        {"2026031409050,37.0,36.5,23.1,1,0,", false, {}},
        {"20261314090507,37.0,36.5,23.1,1,0,", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::int64_t time = 0;
        CTemperatureSample read;
        ASSERT_EQ(ParseTemperatureLine(c.line, time, read), c.sample);
        if (c.sample) {
            EXPECT_EQ(read, c.values);
        }
    }
}

// The header and the blank last line are skipped, and both kinds of line end are accepted. The
// line without temperatures must stay as a sample of its own, or the 09:07 values would move up
// into the minute of 09:06. A text without any sample line reports found as false.
TEST(TemperatureLogLines, ReadBackStartsAtTheFirstLineAndKeepsEmptySamples)
{
    const std::string text = "Time,Chamber,Water,Outside,Stable,Timelapse\r\n"
                             "20260314090507,37.0,36.5,23.1,1,1,37.2\r\n"
                             "20260314090607,,,,0,1,\r\n"
                             "20260314090707,37.1,36.6,23.0,1,1,37.3\r\n"
                             "\r\n";
    const TemperatureLogContent content = ParseTemperatureLog(text);
    ASSERT_TRUE(content.found);
    EXPECT_EQ(content.loggingStart, LocalTime(2026, 3, 14, 9, 5, 7));
    ASSERT_EQ(content.samples.size(), 3u);
    EXPECT_EQ(content.samples[1], Sample(0, 0, 0, 0, 1, 0));
    EXPECT_EQ(content.samples[2], Sample(371, 366, 230, 1, 1, 373));
    EXPECT_FALSE(ParseTemperatureLog("Time,Chamber\n\n").found);
}

// Counting stops at the first line that stays, so {old, old, fresh, old} gives 2 although three
// lines are old. A line exactly at the cutoff stays: 11:59:59 is expired, 12:00:00 is not. Lines
// too short to hold a time count as expired, but a long line without one stops the count.
TEST(TemperatureLogLines, TrimCountsTheLeadingOldLines)
{
    const std::int64_t cutoff = LocalTime(2026, 3, 1, 12, 0, 0);
    const std::string old = "20260301115959,37.0,,,0,0,";
    const std::string fresh = "20260301120000,37.0,,,0,0,";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::size_t expired;
    };
    const Case cases[] = {
        {"none old", {fresh, old}, 0},
        {"old then fresh", {old, old, fresh, old}, 2},
        {"all old", {old, old}, 2},
        {"a short line counts", {"", "2026", old, fresh}, 3},
        {"a long line without a time stays", {old, "Time,Chamber,Water", old}, 1},
        {"empty file", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountExpiredTemperatureLines(c.lines, cutoff), c.expired);
    }
}

class TemperatureLogTest : public MainWindowTest {
protected:
    // Both files are removed so that a log or backup left by an earlier test cannot enter the
    // comparisons. Removing a file that does not exist is no error.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::remove(GetCsvFilePath());
        std::filesystem::remove(GetCsvFilePath() + ".bak");
    }

    // The window with its logging started under a manual clock; returns the logging start.
    std::int64_t StartLogging()
    {
        TevokDlg& window = Start({1});
        EXPECT_TRUE(window.IsCameraConnected());
        EXPECT_TRUE(window.IsMicroscopeConnected());
        // The manual clock is installed once the window is up but before the start message below,
        // so the logging start is taken from it.
        m_clock = std::make_shared<win::ManualClock>();
        m_scopedClock = std::make_unique<win::ScopedClock>(m_clock);
        // The first complete read of the microscope starts it; a second start changes nothing.
        window.SendMessage(WM_START_TEMPERATURE_LOG, 0, 0);
        tevok::test::PumpUntil([&] { return SampleCount(window.m_docRun) >= 1; });
        window.SendMessage(WM_START_TEMPERATURE_LOG, 0, 0);
        EXPECT_EQ(SampleCount(window.m_docRun), 1);
        return window.m_docRun.timeLoggingStart;
    }

    // Moves the clock in one-second timer ticks.
    void Tick(TevokDlg& window, int seconds)
    {
        // The timer handler is called directly after each second, as a running timer would do it,
        // so a test can stop one second short of a minute.
        for (int i = 0; i < seconds; ++i) {
            m_clock->Advance(1000);
            window.OnTemperatureLogTimer();
        }
    }

    static int SampleCount(CExperimentDoc& doc)
    {
        auto lists = doc.Lists();
        return lists->temperatureSamples.GetSize();
    }

    // Builds the lines for minutes from to from + count - 1 after start, all with the same sample.
    // 60LL makes the offset 64 bits wide.
    static std::string LinesAt(std::int64_t start, int from, int count, const CTemperatureSample& s)
    {
        std::string text;
        for (int i = from; i < from + count; ++i)
            text += FormatTemperatureLine(start + 60LL * i, s);
        return text;
    }

    // The window is stopped while the manual clock is still in place, and the clock is put back
    // before the base class cleans up. Tests that never called StartLogging have no clock here,
    // and the reset then does nothing.
    void TearDown() override
    {
        Stop();
        m_scopedClock.reset();
        MainWindowTest::TearDown();
    }

    std::shared_ptr<win::ManualClock> m_clock;
    std::unique_ptr<win::ScopedClock> m_scopedClock;
};

// The second sample is due after exactly 60 seconds, not 59. After 60 + 1740 = 1800 seconds there
// are 1 + 30 = 31 samples, but the shared log still holds just the first. Closing must append the
// other 30 without repeating that one.
TEST_F(TemperatureLogTest, OneSampleAMinuteAndTheSharedLogGetsTheRestAtClose)
{
    const std::int64_t start = StartLogging();
    TevokDlg& window = *m_window;
    EXPECT_EQ(start, m_clock->UnixMs() / 1000);
    const CTemperatureSample first = [&] {
        auto lists = window.m_docRun.Lists();
        return lists->temperatureSamples[0];
    }();
    EXPECT_EQ(ReadFile(GetCsvFilePath()), LinesAt(start, 0, 1, first)) << "the first sample at once";

    Tick(window, 59);
    EXPECT_EQ(SampleCount(window.m_docRun), 1);
    Tick(window, 1);
    EXPECT_EQ(SampleCount(window.m_docRun), 2);
    Tick(window, 30 * 60 - 60);
    EXPECT_EQ(SampleCount(window.m_docRun), 31);
    EXPECT_EQ(ReadFile(GetCsvFilePath()), LinesAt(start, 0, 1, first)) << "nothing more before the hour";

    window.SaveStateOnClose();
    std::string expected;
    {
        auto lists = window.m_docRun.Lists();
        for (int i = 0; i < lists->temperatureSamples.GetSize(); ++i)
            expected += FormatTemperatureLine(start + 60LL * i, lists->temperatureSamples[i]);
    }
    EXPECT_EQ(ReadFile(GetCsvFilePath()), expected);
}

// 3600 seconds give the first sample plus 60 more. The first line was written at the start, so the
// hourly append adds 60 lines to make 61, and the last one carries start + 3600.
TEST_F(TemperatureLogTest, TheSixtyFirstSampleAppendsTheHour)
{
    const std::int64_t start = StartLogging();
    TevokDlg& window = *m_window;
    Tick(window, 60 * 60);
    ASSERT_EQ(SampleCount(window.m_docRun), 61);
    const std::vector<std::string> lines = SplitTemperatureLogLines(ReadFile(GetCsvFilePath()));
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines.back().substr(0, 14), FormatTemperatureLogTime(start + 3600));
}

// After 120 seconds there are three samples. The append without a folder fails and must not mark
// them as written, so the next one still delivers all three. One more minute adds a fourth sample,
// and of the two appends that follow the second finds nothing new.
TEST_F(TemperatureLogTest, TheExperimentLogAppendsOnlyWhatReachedTheFile)
{
    StartLogging();
    TevokDlg& window = *m_window;
    Tick(window, 120);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tlog" / "run";
    std::filesystem::remove_all(folder.parent_path());
    window.m_docRun.info.filePath = (folder / "run.cex").string();
    const std::string log = window.m_docRun.info.GetTemperatureLogPath(true);

    // The experiment's folder is not there yet: nothing is written and nothing counts as written.
    window.AppendTemperatureLog(1);
    EXPECT_FALSE(std::filesystem::exists(log));
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    window.AppendTemperatureLog(1);
    EXPECT_EQ(SplitTemperatureLogLines(ReadFile(log)).size(), 3u);
    Tick(window, 60);
    window.AppendTemperatureLog(1);
    window.AppendTemperatureLog(1);
    EXPECT_EQ(SplitTemperatureLogLines(ReadFile(log)).size(), 4u);
}

// 2678400 seconds are 31 days of 86400. A line of exactly that age stays, while one second more
// expires. The blank line in front is too short to hold a time and goes as well. The backup
// receives the whole file as it was, including the lines that are kept. The one sample taken so
// far is already in the log, so closing does not add it again.
TEST_F(TemperatureLogTest, CloseMovesLinesOlderThanThirtyOneDaysToTheBackup)
{
    const std::int64_t start = StartLogging();
    TevokDlg& window = *m_window;
    const std::int64_t now = m_clock->UnixMs() / 1000;
    const CTemperatureSample s = Sample(370, 365, 231, 1, 0, 372);
    const std::string old = FormatTemperatureLine(now - 2678400 - 60, s) + FormatTemperatureLine(now - 2678401, s);
    const std::string kept = FormatTemperatureLine(now - 2678400, s);
    const std::string before = "\n" + old + kept + ReadFile(GetCsvFilePath());
    WriteFile(GetCsvFilePath(), before);

    window.SaveStateOnClose();
    EXPECT_EQ(ReadFile(GetCsvFilePath() + ".bak"), before);
    EXPECT_EQ(ReadFile(GetCsvFilePath()), kept + LinesAt(start, 0, 1, [&] {
                                              auto lists = window.m_docRun.Lists();
                                              return lists->temperatureSamples[0];
                                          }()));
}

// Forty days is beyond the limit of 31, so both lines go and the log ends up empty. The second
// trim finds nothing expired, so it must leave the earlier backup alone instead of overwriting it
// with the fresh log.
TEST_F(TemperatureLogTest, TrimOfAnAllOldLogLeavesItEmptyAndOfAFreshOneTouchesNothing)
{
    StartLogging();
    TevokDlg& window = *m_window;
    const std::int64_t now = m_clock->UnixMs() / 1000;
    const CTemperatureSample s = Sample(370, 365, 231, 1, 0, 372);
    const std::string old = FormatTemperatureLine(now - 40 * 86400, s);
    WriteFile(GetCsvFilePath(), old + old);
    window.RotateTemperatureLog();
    EXPECT_EQ(ReadFile(GetCsvFilePath()), "");
    EXPECT_EQ(ReadFile(GetCsvFilePath() + ".bak"), old + old);

    const std::string fresh = FormatTemperatureLine(now, s);
    WriteFile(GetCsvFilePath(), fresh);
    window.RotateTemperatureLog();
    EXPECT_EQ(ReadFile(GetCsvFilePath()), fresh);
    EXPECT_EQ(ReadFile(GetCsvFilePath() + ".bak"), old + old) << "no new backup without a trimmed line";
}

// The times come from the file, so the logging start becomes t0 whatever the clock says. The empty
// middle sample is kept with its timelapse flag and holds the place of its minute.
TEST_F(TemperatureLogTest, ReadBackPlacesSamplesAtTheLogsOwnTimes)
{
    TevokDlg& window = Start({1});
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tlog-read";
    std::filesystem::remove_all(folder);
    window.m_docAcquired.info.filePath = (folder / "exp.cex").string();
    const std::int64_t t0 = LocalTime(2026, 2, 10, 8, 0, 0);
    const CTemperatureSample a = Sample(370, 365, 231, 1, 1, 372);
    const CTemperatureSample b = Sample(371, 366, 232, 1, 1, 373);
    WriteFile(window.m_docAcquired.info.GetTemperatureLogPath(true),
              FormatTemperatureLine(t0, a) + FormatTemperatureLine(t0 + 60, Sample(0, 0, 0, 0, 1, 0)) +
                  FormatTemperatureLine(t0 + 120, b));
    {
        // A sample already in the document shows that loading replaces the list: three samples are
        // expected afterwards, not four.
        auto lists = window.m_docAcquired.Lists();
        lists->temperatureSamples.Add(b);
    }

    window.LoadTemperatureLog();
    EXPECT_EQ(window.m_docAcquired.timeLoggingStart, t0);
    auto lists = window.m_docAcquired.Lists();
    ASSERT_EQ(lists->temperatureSamples.GetSize(), 3);
    EXPECT_EQ(lists->temperatureSamples[0], a);
    EXPECT_EQ(lists->temperatureSamples[1].timelapse, 1);
    EXPECT_EQ(lists->temperatureSamples[2], b) << "the third sample stays at t0 + 2 minutes";
}

} // namespace
} // namespace mainwndtest
