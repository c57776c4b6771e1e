// The server log: bulk writing, the line format, rotation into generations and the safe form of
// the shared log folder.
#include "framework/LogWriter.h"

#include "TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::WriteFileText;

namespace {

// Redirects the user's data root into the sandbox, so the writer under test finds its shared log
// folder there.
class LogWriter : public testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name is part of the folder, which keeps logs and backups of one test
        // out of the next.
        m_folder = tevok::test::SandboxDir() + "/logs-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_saved = old;
        setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
        m_data = m_folder + "/Corvo/Shared/Data/";
        fs::create_directories(m_data);
    }
    void TearDown() override { setenv("XDG_DATA_HOME", m_saved.c_str(), 1); }
    std::string Path(const std::string& name) const { return m_data + name; }
    // Sets the modification time back. The choice of generation depends on the order of these
    // times, and files written in quick succession might not differ enough.
    static void Age(const std::string& path, int secondsAgo)
    {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
    std::string m_folder;
    std::string m_data;
    std::string m_saved;
};

// Counts line ends, so the filler of 'x' characters used for oversized logs counts as no line.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

} // namespace

TEST_F(LogWriter, ProgressLinesWaitForTheLineLimitAndErrorsWriteAtOnce)
{
    CLogWriter log;
    log.SetLineLimit(50);
    log.Open("TevokCam.txt");
    // One line short of the limit nothing reaches the disk, and the file does not even exist. The
    // fiftieth line then writes all fifty together.
    for (int i = 0; i < 49; ++i)
        log.WriteLine("Connect", "line", 0);
    EXPECT_FALSE(FileExists(Path("TevokCam.txt")));
    log.WriteLine("Connect", "line", 0);
    EXPECT_EQ(CountLines(ReadFileText(Path("TevokCam.txt"))), 50);

    // The line with level 2 takes the waiting one with it: 50 already written, 1 buffered and 1
    // error make 52.
    log.WriteLine("Connect", "buffered", 0);
    log.WriteLine("Connect", "failed 100%s %d", 2);
    const std::string text = ReadFileText(Path("TevokCam.txt"));
    EXPECT_EQ(CountLines(text), 52);
    // The fields are the level, a time of 14 digits with milliseconds, the label and the text. The
    // label is right-aligned in 20 columns. The percent signs must come out as given, which shows
    // that the text is not used as a format.
    const std::regex shape(R"(2,\d{14}\.\d{3},             Connect,failed 100%s %d\n$)");
    EXPECT_TRUE(std::regex_search(text, shape)) << text.substr(text.size() - 80);
    // A label wider than its column is written whole, neither cut nor padded.
    log.WriteLine("AVeryLongLabelOfMoreThanTwentyChars", "x", 2);
    EXPECT_NE(ReadFileText(Path("TevokCam.txt")).find(",AVeryLongLabelOfMoreThanTwentyChars,x\n"), std::string::npos);
}

TEST_F(LogWriter, ALogOverTwoMebibytesMovesToTheNextGeneration)
{
    // One byte above the threshold, the smallest size that has to rotate.
    const std::string big(CLogWriter::kRotateAbove + 1, 'x');
    WriteFileText(Path("TevokMic.txt"), big);
    {
        CLogWriter log;
        log.Open("TevokMic.txt");
        log.WriteLine("Status", "after", 2);
        // The move comes before the write: the backup has exactly the old size, and the new line
        // stands alone in a fresh file.
        EXPECT_EQ(ReadFileText(Path("TevokMic.1.txt")).size(), big.size());
        EXPECT_EQ(CountLines(ReadFileText(Path("TevokMic.txt"))), 1);
    }
    // Without rotation the log keeps growing.
    WriteFileText(Path("TevokMic.txt"), big);
    CLogWriter log;
    log.SetNoRotation(true);
    log.Open("TevokMic.txt");
    log.WriteLine("Status", "after", 2);
    EXPECT_GT(ReadFileText(Path("TevokMic.txt")).size(), big.size());
}

// The newest backup is found by modification time, not by the highest number, and its successor is
// used. With generations 1, 2 and 3 written 30, 10 and 20 seconds ago, 2 is the newest, so 3 is
// next although it exists.
TEST_F(LogWriter, TheGenerationAfterTheNewestBackupIsUsed)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> backups; // generation, seconds ago
        const char* next;
    };
    const Case cases[] = {
        {"none", {}, "TevokCam.1.txt"},
        {"four in order", {{1, 40}, {2, 30}, {3, 20}, {4, 10}}, "TevokCam.5.txt"},
        {"second newest", {{1, 30}, {2, 10}, {3, 20}}, "TevokCam.3.txt"},
        {"all nine after a cycle",
         {{5, 90}, {6, 80}, {7, 70}, {8, 60}, {9, 50}, {1, 40}, {2, 30}, {3, 20}, {4, 10}},
         "TevokCam.5.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        for (const auto& [generation, ago] : c.backups) {
            const std::string p = Path("TevokCam." + std::to_string(generation) + ".txt");
            WriteFileText(p, "old\n");
            Age(p, ago);
        }
        CLogWriter log;
        log.Open("TevokCam.txt");
        // The generation is already settled by opening the log; no line has been written yet.
        EXPECT_EQ(log.BackupPath(), Path(c.next));
    }
}

TEST_F(LogWriter, TheSharedFolderAndFilesAreTheUsersAloneAndLinksAreNotFollowed)
{
    // Even the folder set up by the fixture is removed, so the modes checked below are the ones
    // the writer itself gives.
    fs::remove_all(m_folder);
    {
        CLogWriter log;
        log.Open("TevokCam.txt");
        log.WriteLine("Open", "text", 2);
    }
    struct stat st { };
    ASSERT_EQ(::stat(m_data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(Path("TevokCam.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string target = m_folder + "/elsewhere.txt";
    WriteFileText(target, "keep\n");
    fs::remove(Path("TevokCam.txt"));
    // The link takes the log's place and points to a file with known contents. Unchanged contents
    // prove that the line did not go through it.
    fs::create_symlink(target, Path("TevokCam.txt"));
    CLogWriter log;
    log.Open("TevokCam.txt");
    log.WriteLine("Open", "text", 2);
    EXPECT_EQ(ReadFileText(target), "keep\n");

    // A name that climbs out of the log folder is refused, which shows as an empty path.
    CLogWriter escaping;
    escaping.Open("../TevokCam.txt");
    EXPECT_TRUE(escaping.LogPath().empty());
}

TEST_F(LogWriter, EveryLevelOfTheFolderIsCheckedNotOnlyTheLast)
{
    const std::string outside = m_folder + "/outside";
    // `plant` spoils the finished folder tree in one way. `written` tells whether the writer can
    // repair that and log, or has to stay out.
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool written; // into the log folder
    };
    const Case cases[] = {
        {"a linked level",
         [&] {
             // The link's target has a Data folder of its own, so a writer that checked only the
             // last level would find an ordinary folder there and write into it.
             fs::create_directories(outside + "/Data");
             fs::remove_all(m_folder + "/Corvo/Shared");
             fs::create_directory_symlink(outside, m_folder + "/Corvo/Shared");
         },
         false},
        {"a level others may write", [&] { fs::permissions(m_folder + "/Corvo", fs::perms::all); }, true},
        {"the last level others may write", [&] { fs::permissions(m_data, fs::perms::all); }, true},
        {"a log file others may write",
         [&] {
             WriteFileText(Path("TevokCam.txt"), "old\n");
             fs::permissions(Path("TevokCam.txt"), fs::perms::all);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the target of the link too, as it lies below the same folder; each row starts
        // from an intact tree.
        fs::remove_all(m_folder);
        fs::create_directories(m_data);
        c.plant();
        {
            CLogWriter log;
            log.Open("TevokCam.txt");
            log.WriteLine("Open", "text", 2);
        }
        EXPECT_FALSE(FileExists(outside + "/Data/TevokCam.txt")) << "written through the link";
        if (!c.written)
            continue;
        EXPECT_NE(ReadFileText(Path("TevokCam.txt")).find(",text\n"), std::string::npos);
        // The planted modes were open to everyone, so the writer must have withdrawn write access
        // for group and others, the bits 022, before using the path.
        for (const std::string& level :
             {m_folder + "/Corvo", m_folder + "/Corvo/Shared", m_data, Path("TevokCam.txt")}) {
            struct stat st { };
            ASSERT_EQ(::lstat(level.c_str(), &st), 0) << level;
            EXPECT_EQ(st.st_mode & 022, 0u) << level << " is still open to others";
        }
    }
}

TEST_F(LogWriter, AFailedRotationKeepsItsGeneration)
{
    const std::string big(CLogWriter::kRotateAbove + 1, 'x');
    WriteFileText(Path("TevokCam.txt"), big);
    CLogWriter log;
    log.Open("TevokCam.txt");
    ASSERT_EQ(log.BackupPath(), Path("TevokCam.1.txt"));
    // A folder at the generation's path makes the move fail.
    fs::create_directories(Path("TevokCam.1.txt/blocker"));
    log.WriteLine("Status", "not rotated", 2);
    // The blocking folder is neither replaced nor removed by the failed move.
    EXPECT_TRUE(fs::is_directory(Path("TevokCam.1.txt")));
    EXPECT_GT(ReadFileText(Path("TevokCam.txt")).size(), big.size()) << "the line is still written";
    EXPECT_EQ(log.BackupPath(), Path("TevokCam.1.txt"));

    fs::remove_all(Path("TevokCam.1.txt"));
    // With the obstacle gone the same generation is used after all. The backup is larger than the
    // original filler because it also holds the line written after the failed attempt. Only now
    // does the next generation become 2.
    log.WriteLine("Status", "rotated", 2);
    EXPECT_GT(ReadFileText(Path("TevokCam.1.txt")).size(), big.size());
    EXPECT_FALSE(FileExists(Path("TevokCam.2.txt")));
    EXPECT_EQ(log.BackupPath(), Path("TevokCam.2.txt"));
}
