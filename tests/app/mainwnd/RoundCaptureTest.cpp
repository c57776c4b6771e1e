// Rounds captured by the main window on the simulated devices: what lands in the image sets and the
// experiment file, and what a failing device, a hung step or a refused file does to the round.
#include "MainWindowSupport.h"
#include "IdleDrivenClock.h"
#include "MessagePump.h"
#include "OutsideTools.h"
#include "TestSandbox.h"

#include "LiveDlg.h"
#include "LogFile.h"
#include "SaturationAlertDlg.h"
#include "PathUtil.h"

#include "model/XmlFileReader.h"
#include "win/Clock.h"
#include "win/Sync.h"

#include "PlainLocale.h"

#include <gtest/gtest.h>
#include <libics.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;
using tevok::test::PumpUntil;

// Builds a channel whose planes lie 10 apart from `zBase` up: Channel(1, 5, 0) has z = 0, 10, 20,
// 30 and 40, Channel(1, 1, 5) the single plane at 5.
CObCondition Channel(int filter, int planes, int zBase)
{
    CObCondition condition;
    condition.objective = 1;
    condition.filter = filter;
    condition.expTime = 19;
    condition.resolution = 0;
    for (int z = 0; z < planes; ++z)
        condition.zStack.Add(CZStackEntry(zBase + 10 * z));
    return condition;
}

// Builds a point from ready channels; their order here is the channel order in the point's image
// set.
CPointInfo Point(int x, int y, std::initializer_list<CObCondition> conditions, int dish = 0)
{
    CPointInfo point;
    point.pointX = x;
    point.pointY = y;
    point.pointDish = dish;
    for (const CObCondition& c : conditions)
        point.conditions.Add(c);
    return point;
}

// Mixes each sample in by xor and a multiplication that wraps at 64 bits, so the order of the
// samples counts as well as their values. It works on 16-bit samples and not on bytes; compare its
// results only with each other.
std::uint64_t Hash(const std::uint16_t* data, std::size_t count)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= data[i];
        h *= 1099511628211ULL;
    }
    return h;
}

// The stored samples of one round, plane and channel of a set, read by libics.
struct LibraryRead {
    // Stays false until the samples themselves have been read, so a set that opens but has an
    // unexpected layout also counts as unreadable.
    bool ok = false;
    std::size_t channels = 0, width = 0, height = 0, planes = 0, rounds = 0;
    std::vector<std::uint16_t> data;
    // Picks one channel of one plane out of the interleaved samples. All three indices count from
    // 0, unlike those of the program's own reader.
    std::uint64_t PlaneHash(std::size_t round, std::size_t plane, std::size_t channel) const
    {
        std::vector<std::uint16_t> samples(width * height);
        // Sample index of the plane's first pixel. With 2 channels of 800 x 600 and 5 planes,
        // round 1, plane 2 starts at (1 * 5 + 2) * 960000 = 6720000, and pixel i of channel 1 lies
        // at that base + 2 * i + 1.
        const std::size_t base = ((round * planes) + plane) * width * height * channels;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = data[base + i * channels + channel];
        return Hash(samples.data(), samples.size());
    }
};

// Reads a whole set with libics, a second reader that shares no code with the program's own, so a
// mistake made alike in writing and reading cannot hide.
LibraryRead ReadWithLibrary(const std::string& icsPath)
{
    LibraryRead read;
    // Held for the whole read: an .ics header is text, and the C library's number parsing follows
    // the locale.
    const tevok::test::ScopedPlainLocale plainLocale;
    ICS* ip = nullptr;
    if (IcsOpen(&ip, icsPath.c_str(), "r") != IcsErr_Ok)
        return read;
    Ics_DataType type;
    int ndims = 0;
    std::size_t dims[ICS_MAXDIM];
    // A set of one plane has no z dimension.
    if (IcsGetLayout(ip, &type, &ndims, dims) == IcsErr_Ok && (ndims == 5 || ndims == 4)) {
        // The stored order is channel, x, y, z, round. In a set of four dimensions z is left out,
        // so dims[3] is the number of rounds and one plane is assumed.
        read.channels = dims[0];
        read.width = dims[1];
        read.height = dims[2];
        read.planes = ndims == 5 ? dims[3] : 1;
        read.rounds = dims[ndims - 1];
        // The library gives the size in bytes; a sample takes two.
        read.data.resize(IcsGetDataSize(ip) / 2);
        read.ok = IcsGetData(ip, read.data.data(), read.data.size() * 2) == IcsErr_Ok;
    }
    IcsClose(ip);
    return read;
}

// The idle step for PumpUntil: sleeps without a time limit until a message arrives. A worker that
// finishes therefore has to post one, or the pump would not look at its condition again.
void WaitForInput() { MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT); }

// Returns 0 when the file is well-formed XML. It validates against no schema, and --nonet keeps it
// from fetching anything.
int XmlLint(const std::string& path)
{
    const std::string command = "xmllint --noout --nonet '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

// The main window with a run document of its own in the sandbox, rounds captured on a worker as
// the round engine does, the test thread serving the window.
class RoundCaptureTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A static initialiser runs once in a process, so the log is opened for the first test and
        // shared by those that follow.
        static const bool logOpen = [] {
            g_appLog.Open("TevokApp.txt");
            return true;
        }();
        (void)logOpen;
    }

    // Starts the window on simulated devices, with the camera head chosen by its model number. The
    // tests use 21 for the triggered head and 7 for the one that takes snapshots.
    TevokDlg& StartStation(int cameraModel, int dishType = 1)
    {
        // The model goes into the station's settings from within Start, not after it, since the
        // camera is already connected when Start returns.
        TevokDlg& window = Start(Station{1, dishType}, [&](const std::string&) {
            WritePrivateProfileString("SIMULATION", "Model", std::to_string(cameraModel).c_str(),
                                      win::StationSettingsFile().c_str());
        });
        EXPECT_TRUE(window.IsCameraConnected());
        EXPECT_TRUE(window.IsMicroscopeConnected());
        // A run has the camera to itself: the live observation start-up began is ended.
        if (LiveDlg* live = window.GetLivePanel()) {
            // The live panel is hidden before its live image is stopped, so it is out of view for
            // the rest of the test.
            live->ShowWindow(SW_HIDE);
            live->StopLive();
        }
        return window;
    }

    // A fresh experiment "name" with the points and one block of ten rounds.
    void Plan(TevokDlg& window, const std::string& name, std::initializer_list<CPointInfo> points, int sequence = 0)
    {
        // The layout a plan uses: the experiment file is runs/name/name.cex, and its image sets go
        // to the folder runs/name/name beside it.
        m_folder = tevok::test::SandboxDir() + "/runs/" + name + "/";
        fs::create_directories(m_folder + name);
        m_cex = m_folder + name + ".cex";
        CExperimentDoc& doc = window.m_docRun;
        doc.info.filePath = m_cex;
        doc.zStackSequence = sequence;
        auto lists = doc.Lists();
        // Rounds are emptied together with the points, as each round holds one record for each
        // point and would not fit a new list.
        lists->points.RemoveAll();
        lists->rounds.RemoveAll();
        lists->timeLapseSettings.RemoveAll();
        for (CPointInfo p : points)
            lists->points.Add(p);
        CTimeLapseSetting block;
        block.interval = 600;
        block.rounds = 10;
        lists->timeLapseSettings.Add(block);
    }

    // One round as the round worker captures it, the window served meanwhile. As the run does, the
    // devices are marked busy first, so the interface thread leaves the camera alone while the
    // worker changes its settings (it would read a scan mode and size half changed).
    void CaptureRound(TevokDlg& window, int sequence = 0, const std::function<void(CRoundInfo&)>& edit = {})
    {
        // Set here and taken back after the join, so it covers the whole life of the worker.
        window.SetDeviceBusy(TRUE);
        std::atomic<bool> done{false};
        // Captures by reference are sound because this function joins the worker before it
        // returns.
        std::thread worker([&] {
            // COM is set up for each thread separately, so the worker enters it before its first
            // device call and leaves it at its end.
            CoInitialize(nullptr);
            window.PrepareRound(0);
            // Runs between preparing and capturing, when the new round is already the last of the
            // list but nothing has been stored for it. The block drops the list access before the
            // capture starts.
            if (edit) {
                auto lists = window.m_docRun.Lists();
                edit(lists->rounds[lists->rounds.GetSize() - 1]);
            }
            // Sequence 1 takes all planes of a channel before the next channel; otherwise all
            // channels of a plane are taken before the next plane.
            if (sequence == 1)
                window.CaptureRoundByChannel(0);
            else
                window.CaptureRound(0);
            CoUninitialize();
            // Set before the message is posted: the thread it wakes must already find it true, as
            // no second message follows.
            done = true;
            // Wakes the serving thread, which waits for input only.
            ::PostMessage(window.m_hWnd, WM_NULL, 0, 0);
        });
        // The window has to be served meanwhile, since the worker may need the interface thread.
        // The four minutes are a bound for a hang, not an expected duration.
        const bool finished = PumpUntil([&] { return done.load(); }, std::chrono::seconds(240), WaitForInput);
        // Joined before the assertion: destroying a thread that is still joinable ends the whole
        // process.
        worker.join();
        window.SetDeviceBusy(FALSE);
        ASSERT_TRUE(finished);
    }

    int ErrorsOf(TevokDlg& window) const { return window.m_nRoundErrors.load(); }

    // Path of a point's image set, with the point counted from 1. The name is taken from the first
    // round, because the rounds of a point share one set.
    std::string SetPath(TevokDlg& window, int point, const char* extension)
    {
        std::string base;
        {
            // The list access ends with the block, before the document is asked to resolve the
            // name.
            auto lists = window.m_docRun.Lists();
            base = lists->rounds[0].points[point - 1].images[0].filename;
        }
        std::string path;
        EXPECT_TRUE(window.m_docRun.ResolveStoredName(base + extension, path));
        return path;
    }

    // Device waits of seconds cost nothing, and a frame's time-out runs out only when nothing else
    // can happen first, however loaded the machine.
    win::ScopedClock m_scopedClock{std::make_shared<tevok::test::IdleDrivenClock>()};
    // Ends with a slash, so names are simply appended.
    std::string m_folder;
    // Full path of the experiment file. Plan sets both; the child tests set them from the folder
    // they are given.
    std::string m_cex;
};

// One way of capturing. The name also becomes the test's name and the experiment's folder, so it
// keeps to letters, digits and underscores.
struct PathCase {
    const char* name;
    int cameraModel;
    int sequence;
};

// Adds the parameter to the capture fixture; each case gets a new window and station.
class RoundCapturePaths : public RoundCaptureTest, public testing::WithParamInterface<PathCase> { };

// Captures two rounds, then reads the sets back with libics and with the program's reader and
// compares the two plane by plane.
TEST_P(RoundCapturePaths, EverySetReadsBackThroughBothReadersAndTheFileIsWellFormed)
{
    const PathCase c = GetParam();
    TevokDlg& window = StartStation(c.cameraModel);
    // The two points differ in shape on purpose: the first has two channels of five planes, the
    // second three channels of one plane, which is stored as a set without a z dimension.
    Plan(window, c.name,
         {Point(100, 200, {Channel(1, 5, 0), Channel(2, 5, 0)}),
          Point(300, 400, {Channel(1, 1, 5), Channel(2, 1, 5), Channel(3, 1, 5)})},
         c.sequence);
    constexpr int kRounds = 2;
    // Two rounds, so that a wrong offset between rounds can show.
    for (int r = 0; r < kRounds; ++r)
        CaptureRound(window, c.sequence);
    EXPECT_EQ(ErrorsOf(window), 0);
    // Compared with an empty list, so a failure prints the texts that came up.
    EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{});

    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(m_cex), 0);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(m_cex, read, 1), 1);
    // The path is set by hand on the loaded document, before the image reader uses it to find the
    // sets.
    read.info.filePath = m_cex;
    {
        auto lists = read.Lists();
        ASSERT_EQ(lists->rounds.GetSize(), kRounds);
        for (int r = 0; r < kRounds; ++r)
            for (int p = 0; p < 2; ++p)
                EXPECT_EQ(lists->rounds[r].points[p].pointExec, 1) << r << " " << p;
    }

    const struct {
        int point, channels, planes;
    } sets[] = {{1, 2, 5}, {2, 3, 1}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.point);
        const LibraryRead lib = ReadWithLibrary(SetPath(window, set.point, ".ics"));
        ASSERT_TRUE(lib.ok);
        EXPECT_EQ(lib.channels, static_cast<std::size_t>(set.channels));
        EXPECT_EQ(lib.width, 800u);
        EXPECT_EQ(lib.height, 600u);
        EXPECT_EQ(lib.planes, static_cast<std::size_t>(set.planes));
        EXPECT_EQ(lib.rounds, static_cast<std::size_t>(kRounds));
        // Reads through the document loaded from disk, not the one in the window, so the saved
        // experiment file is part of what is tested.
        CIcsImageFile ours(&read);
        for (int r = 1; r <= kRounds; ++r)
            for (int z = 1; z <= set.planes; ++z) {
                // This reader counts rounds, points and planes from 1; PlaneHash counts from 0,
                // hence the - 1 in the comparison.
                ASSERT_EQ(ours.ReadBlock(r, set.point, z, 1, false), 1) << r << " " << z;
                for (int ch = 1; ch <= set.channels; ++ch) {
                    // The slot goes by the channel's filter number. Here the filters are 1, 2, 3
                    // in channel order, so `ch` serves as both; with other filters the two would
                    // differ.
                    const CIcsImageFile::Frame& frame = ours.GetBufferSlot(1, ch);
                    ASSERT_EQ(frame.size(), 800u * 600u);
                    std::vector<std::uint16_t> stored(frame.size());
                    bool lit = false;
                    for (std::size_t i = 0; i < frame.size(); ++i) {
                        // The reader hands samples out shifted up by four bits while the file
                        // holds them unshifted: a stored 1 comes as 16 and is brought back to 1
                        // before hashing.
                        stored[i] = static_cast<std::uint16_t>(frame[i] >> 4);
                        // Two readers agree on a black plane too, so at least one sample has to
                        // differ from zero.
                        lit = lit || stored[i] != 0;
                    }
                    EXPECT_TRUE(lit) << "round " << r << " plane " << z << " channel " << ch << " is empty";
                    EXPECT_EQ(Hash(stored.data(), stored.size()), lib.PlaneHash(r - 1, z - 1, ch - 1))
                        << "round " << r << " plane " << z << " channel " << ch;
                }
            }
    }
}

// Both camera heads with both capture orders. The last argument names each case after its PathCase
// instead of its index.
INSTANTIATE_TEST_SUITE_P(HeadsAndSequences, RoundCapturePaths,
                         testing::Values(PathCase{"triggered_planes_outer", 21, 0},
                                         PathCase{"triggered_channels_outer", 21, 1},
                                         PathCase{"snapshot_planes_outer", 7, 0},
                                         PathCase{"snapshot_channels_outer", 7, 1}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// What a failed round leaves: one error report, the points from `firstSkipped` on not executed,
// and still every plane and the experiment file written.
void ExpectFailedRoundKept(TevokDlg& window, const std::string& cex, int firstSkipped)
{
    // Exactly one, so one failure is not reported again for each step it prevents.
    EXPECT_EQ(window.m_nRoundErrors.load(), 1);
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(cex), 0);
    CExperimentDoc read;
    // An ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(CXmlFileReader::LoadExperiment(cex, read, 1), 1);
    auto lists = read.Lists();
    ASSERT_EQ(lists->rounds.GetSize(), 1);
    for (int p = 0; p < lists->rounds[0].points.GetSize(); ++p) {
        // `firstSkipped` counts from 0. With 0 each point has to be marked as not executed; with 1
        // nothing is claimed about the first point.
        if (p >= firstSkipped) {
            EXPECT_EQ(lists->rounds[0].points[p].pointExec, 0) << p;
        }
        std::string ids;
        // Resolved through the window's document, which knows its path; the one just loaded was
        // not given any.
        ASSERT_TRUE(window.m_docRun.ResolveStoredName(lists->rounds[0].points[p].images[0].GetIdsFileName(), ids));
        const CObCondition& set = lists->rounds[0].points[p].images[0].condition;
        // The size a complete set has after one round. Two channels of two planes at 800 x 600
        // make 800 * 600 * 2 * 2 * 2 = 3840000 bytes. Planes that were not taken still need their
        // place, or later rounds would land at wrong offsets. The 64-bit start keeps the product
        // from overflowing an int.
        const std::int64_t bytes = std::int64_t{set.GetWidth()} * set.GetHeight() * 2 * set.zStack.GetSize() *
            lists->rounds[0].points[p].images.GetSize();
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(ids)), bytes) << ids;
    }
}

// Holds the first move worker until the test lets go. The step has to give up and report, the
// round has to wait for the worker, and no second one may be started in its place.
TEST_F(RoundCaptureTest, AHungStepFailsAsItsWorkerWithoutABoxAndTheRoundWaitsForIt)
{
    TevokDlg& window = StartStation(7);
    Plan(window, "hung", {Point(100, 200, {Channel(1, 2, 0), Channel(2, 2, 0)}), Point(300, 400, {Channel(2, 1, 0)})});
    // The gate that holds the worker: `release` is read and written under the mutex, and the
    // condition variable wakes the waiter.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> moveWorkers{0};
    window.m_stepWorkerHookForTest = [&](int worker) {
        // Worker 0 is the one that moves the microscope. The counter is compared before it grows,
        // so the first such worker sees 0 and goes on to block, while later ones see 1 or more and
        // pass. Other workers are not counted.
        if (worker != 0 || moveWorkers++ > 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both a wake-up without cause and a release that came before the
        // wait began.
        released.wait(lock, [&] { return release; });
    };

    std::atomic<bool> done{false};
    window.SetDeviceBusy(TRUE); // as the run marks its devices before a round
    // Written out instead of calling CaptureRound, because the test has to act while the round is
    // still running.
    std::thread worker([&] {
        CoInitialize(nullptr);
        window.PrepareRound(0);
        window.CaptureRound(0);
        CoUninitialize();
        done = true;
        ::PostMessage(window.m_hWnd, WM_NULL, 0, 0);
    });
    // The step gives up after its minute of clock; the worker still runs, so the round may not end.
    // The bounds are for a hang: the clock moves in steps only while the process is idle, which a
    // loaded machine makes rare.
    const bool reported = PumpUntil([&] { return window.m_nRoundErrors.load() > 0; }, std::chrono::seconds(240));
    // Read before the gate opens: true here would mean that the round ended with its worker still
    // blocked.
    const bool endedEarly = done.load();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Changed under the mutex, so it cannot fall between the worker's check and its sleep,
        // where the notification would be lost.
        release = true;
    }
    released.notify_all();
    PumpUntil([&] { return done.load(); }, std::chrono::seconds(240), WaitForInput);
    worker.join();
    window.SetDeviceBusy(FALSE);
    // Checked only after the gate is open and the thread joined; an earlier return would leave
    // both waiting.
    ASSERT_TRUE(reported);
    EXPECT_FALSE(endedEarly) << "the round ended while its move worker still ran";
    // The hang belongs to the microscope, so the camera must not be blamed for it.
    EXPECT_EQ(window.m_bMicroscopeError.load(), 1);
    EXPECT_EQ(window.m_bCameraError.load(), 0);
    EXPECT_EQ(moveWorkers.load(), 1) << "a running worker was replaced";
    EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{});
    // The first point's second channel was not taken.
    ExpectFailedRoundKept(window, m_cex, 0);
}

// The first point asks for 1600 x 1200 where the head delivers 800 x 600. Its capture has to fail
// without a box, and the second point must not be executed.
TEST_F(RoundCaptureTest, AFrameShorterThanTheSetIsAFailedCapture)
{
    // The set asks for more than the head delivers at its resolution.
    CObCondition wide = Channel(2, 1, 0);
    // Only the first point uses this condition; the second asks for nothing unusual, so it is
    // skipped because of the first and not for a fault of its own.
    wide.width = 1600;
    wide.height = 1200;
    struct Case {
        const char* name;
        int cameraModel;
    };
    for (const Case& c : {Case{"snapshot_short", 7}, Case{"triggered_short", 21}}) {
        SCOPED_TRACE(c.name);
        // A new station for each case within one test; the Stop at the end of the loop takes it
        // down before the next Start.
        TevokDlg& window = StartStation(c.cameraModel);
        Plan(window, c.name, {Point(100, 200, {wide}), Point(300, 400, {Channel(2, 1, 0)})});
        CaptureRound(window);
        EXPECT_EQ(window.m_bCameraError.load(), 1);
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{});
        // 1 is the index of the second point, the first one that has to be skipped.
        ExpectFailedRoundKept(window, m_cex, 1);
        Stop();
    }
}

// The smallest misfits: 800 x 601 needs 800 samples more than the frame has, 801 x 600 needs 600
// more. Both heads have to notice either one.
TEST_F(RoundCaptureTest, AFrameShortOfTheSetByOneLineOrColumnIsAFailedCapture)
{
    // The heads deliver 800 x 600 at this resolution; the set asks for a little more.
    struct Case {
        const char* name;
        int cameraModel;
        int width, height;
    };
    const Case cases[] = {{"snapshot_line", 7, 800, 601},
                          {"snapshot_column", 7, 801, 600},
                          {"triggered_line", 21, 800, 601},
                          {"triggered_column", 21, 801, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObCondition larger = Channel(2, 1, 0);
        larger.width = c.width;
        larger.height = c.height;
        TevokDlg& window = StartStation(c.cameraModel);
        Plan(window, c.name, {Point(100, 200, {larger}), Point(300, 400, {Channel(2, 1, 0)})});
        CaptureRound(window);
        EXPECT_EQ(window.m_bCameraError.load(), 1);
        ExpectFailedRoundKept(window, m_cex, 1);
        Stop();
    }
}

// Two kinds of refusal: an image name that leads out of the experiment's folder, and an experiment
// file whose folder has disappeared.
TEST_F(RoundCaptureTest, FilesThatCannotBeWrittenAreReportedByPath)
{
    TevokDlg& window = StartStation(7);
    Plan(window, "refused", {Point(100, 200, {Channel(2, 1, 0)}), Point(300, 400, {Channel(2, 1, 0)})});
    std::vector<std::string> failed;
    // Collects the reported paths. The list is read only after CaptureRound has joined its worker.
    window.m_writeErrorHookForTest = [&](const std::string& path) { failed.push_back(path); };
    // Where the name used below would lead: one step up from runs/refused/ is runs/.
    const std::string outside = tevok::test::SandboxDir() + "/runs/x.ids";
    // Changes the second point's image only, after the round was prepared. The first point keeps
    // its name and has to be written as usual, so one report is expected.
    CaptureRound(window, 0, [](CRoundInfo& round) { round.points[1].images[0].filename = "..\\x"; });
    ASSERT_EQ(failed.size(), 1u);
    // The report carries the stored name with its extension, as no path was resolved for it.
    EXPECT_EQ(failed[0], "..\\x.ids");
    EXPECT_FALSE(fs::exists(outside)) << "a refused name touched a file outside the experiment";

    // The experiment file itself: its folder is gone by the time the round is saved.
    failed.clear();
    // Removing the folder makes the image files fail as well, so the experiment file is searched
    // for among the reports instead of expecting it alone.
    CaptureRound(window, 0, [&](CRoundInfo&) { fs::remove_all(m_folder); });
    EXPECT_NE(std::find(failed.begin(), failed.end(), m_cex), failed.end());
}

// Runs two streams one after the other. Each frame becomes a round of its own, and only the first
// frame of a stream carries the flag.
TEST_F(RoundCaptureTest, AStreamRecordsOneRoundPerFrameTheFirstOfEachStreamFlagged)
{
    TevokDlg& window = StartStation(21);
    Plan(window, "stream", {Point(100, 200, {Channel(2, 1, 0)})});
    {
        auto lists = window.m_docRun.Lists();
        // Two rounds with a stream time: each round of the block is a stream of many frames rather
        // than a single capture.
        lists->timeLapseSettings[0].rounds = 2;
        lists->timeLapseSettings[0].streamTime = 30;
    }
    // As the run's start does: the camera takes the channel's setting.
    ASSERT_EQ(window.m_camera.ApplySetting(Channel(2, 1, 0), 1), S_OK);
    std::vector<int> perStream;
    for (int stream = 0; stream < 2; ++stream) {
        // Moved on by hand, since the test calls StreamRound directly and no run loop advances it.
        window.m_docRun.currentRound = stream;
        std::atomic<bool> done{false};
        window.SetDeviceBusy(TRUE); // as the run marks its devices before a round
        std::thread worker([&] {
            CoInitialize(nullptr);
            window.StreamRound();
            CoUninitialize();
            done = true;
            ::PostMessage(window.m_hWnd, WM_NULL, 0, 0);
        });
        const bool finished = PumpUntil([&] { return done.load(); }, std::chrono::seconds(240), WaitForInput);
        worker.join();
        window.SetDeviceBusy(FALSE);
        ASSERT_TRUE(finished);
        auto lists = window.m_docRun.Lists();
        // A running total, not the length of each stream: if the first stream left 5 rounds and
        // the second 6 more, this holds 5 and 11.
        perStream.push_back(lists->rounds.GetSize());
    }
    // Two frames at least, or there would be no unflagged frame to check.
    ASSERT_GT(perStream[0], 1) << "the stream delivered fewer than two frames";
    ASSERT_GT(perStream[1], perStream[0]);
    EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{});

    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(m_cex), 0);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(m_cex, read, 1), 1);
    read.info.filePath = m_cex;
    int rounds = 0;
    {
        auto lists = read.Lists();
        rounds = lists->rounds.GetSize();
    }
    ASSERT_EQ(rounds, perStream[1]);
    for (int r = 0; r < rounds; ++r) {
        SCOPED_TRACE(r);
        int flag = 0;
        {
            auto lists = read.Lists();
            flag = lists->rounds[r].streamBlock;
        }
        // Flags belong at index 0 and at the total after the first stream; with 5 and 11 rounds
        // that is r = 0 and r = 5.
        EXPECT_EQ(flag, r == 0 || r == perStream[0] ? 1 : 0);
        CIcsImageFile ours(&read);
        ASSERT_EQ(ours.ReadBlock(r + 1, 1, 1, 1, false), 1);
        // Slot 2, for the one channel uses filter 2.
        const CIcsImageFile::Frame& frame = ours.GetBufferSlot(1, 2);
        ASSERT_EQ(frame.size(), 800u * 600u);
        // Fails when the number of zero samples equals the frame's size, that is, when the frame
        // is black.
        EXPECT_NE(std::count(frame.begin(), frame.end(), 0), static_cast<std::ptrdiff_t>(frame.size()));
    }
    const LibraryRead lib = ReadWithLibrary(SetPath(window, 1, ".ics"));
    ASSERT_TRUE(lib.ok);
    // The set's own header has to count the same rounds as the experiment file.
    EXPECT_EQ(lib.rounds, static_cast<std::size_t>(rounds));
}

// Changes the saturation records behind the alert's back and checks that the end of the next round
// brings them into its list.
TEST_F(RoundCaptureTest, ARoundRefillsTheSaturationAlertWhenItIsShown)
{
    TevokDlg& window = StartStation(7);
    Plan(window, "saturated", {Point(100, 200, {Channel(2, 1, 0)})});
    SaturationAlertDlg* alert = window.GetSaturationAlert();
    ASSERT_NE(alert, nullptr);
    // Pointed to the run document and shown by hand, as the test does not go through
    // ShowSaturationAlert.
    alert->m_pDocument = &window.m_docRun;
    alert->ShowWindow(SW_SHOW);
    alert->OnShowPanel();
    CaptureRound(window);
    // An ordinary simulated frame is not saturated, so this round lists nothing and the count
    // below starts from zero.
    ASSERT_EQ(alert->List().GetItemCount(), 0);
    // The first round's frame turns out saturated; the alert shown still lists nothing until a round ends.
    {
        auto lists = window.m_docRun.Lists();
        CRoundImage& image = lists->rounds[0].points[0].images[0];
        // Marked on the image and on its plane, and then on the document as a whole, so the three
        // levels agree.
        image.saturation = 1;
        image.condition.zStack[0].saturation = 1;
    }
    window.m_docRun.statusSaturation = 1;
    CaptureRound(window);
    // The one entry comes from the first round's edited record; the second round adds none.
    EXPECT_EQ(alert->List().GetItemCount(), 1);
}

// Edits the point list between rounds. The records of past rounds have to follow, new points need
// data files at once, and files of a deleted point stay on disk.
TEST_F(RoundCaptureTest, RoundsFollowAnEditedPointListAndEveryNewImageHasItsDataFile)
{
    TevokDlg& window = StartStation(7);
    Plan(window, "edited", {Point(100, 200, {Channel(2, 1, 0)}), Point(300, 400, {Channel(2, 1, 0)})});
    CaptureRound(window);
    CaptureRound(window);
    // Taken now, while the first round still has a record for the second point; after the deletion
    // the name can no longer be looked up there.
    const std::string kept = SetPath(window, 2, ".ids");
    const auto keptSize = fs::file_size(kept);
    ASSERT_GT(keptSize, 0u);

    // The second point is deleted, then two others are added.
    {
        auto lists = window.m_docRun.Lists();
        lists->points.RemoveAt(1);
    }
    // Called once the list access above has ended, and after each edit, so the first call sees a
    // deletion and the second an addition.
    window.SyncRoundRecordsWithPoints();
    {
        auto lists = window.m_docRun.Lists();
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(lists->rounds[r].points.GetSize(), 1) << r;
        // The two new points differ in their number of channels, so each record's image count can
        // be told apart.
        lists->points.Add(Point(500, 600, {Channel(2, 1, 0), Channel(3, 1, 0)}));
        lists->points.Add(Point(700, 800, {Channel(1, 1, 0)}));
    }
    window.SyncRoundRecordsWithPoints();
    auto lists = window.m_docRun.Lists();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(lists->rounds[r].points.GetSize(), 3);
        // The surviving point keeps its mark of having been captured; the added ones have none in
        // rounds that were over before they existed.
        EXPECT_EQ(lists->rounds[r].points[0].pointExec, 1);
        for (int p = 1; p < 3; ++p) {
            const CRoundPoint& added = lists->rounds[r].points[p];
            EXPECT_EQ(added.pointExec, 0);
            EXPECT_EQ(added.pointX, lists->points[p].pointX);
            ASSERT_EQ(added.images.GetSize(), lists->points[p].conditions.GetSize());
            // File names count points from 1, hence p + 1 for index p.
            EXPECT_EQ(added.images[0].filename,
                      window.m_docRun.GetImageBaseName(p + 1, lists->points[p].conditions[0]));
            std::string ids;
            ASSERT_TRUE(window.m_docRun.ResolveStoredName(added.images[0].GetIdsFileName(), ids));
            EXPECT_TRUE(fs::exists(ids)) << ids;
        }
    }
    // The new second point takes the name of the deleted one: its data stays as it was.
    EXPECT_EQ(fs::file_size(kept), keptSize);
}

// With one point, one channel and one plane nothing changes between rounds, so the first round
// sets the devices and later rounds start no step worker.
TEST_F(RoundCaptureTest, ASingleImageRunKeepsTheDevicesSetAfterItsFirstRound)
{
    struct Case {
        const char* name;
        int cameraModel;
    };
    for (const Case& c : {Case{"single_triggered", 21}, Case{"single_snapshot", 7}}) {
        SCOPED_TRACE(c.name);
        TevokDlg& window = StartStation(c.cameraModel);
        Plan(window, c.name, {Point(100, 200, {Channel(2, 1, 0)})});
        std::atomic<int> workers{0};
        // The hook is called for each step worker; it blocks nothing here and only counts.
        window.m_stepWorkerHookForTest = [&](int) { ++workers; };
        // Reset first, so the value of 2 checked after the first round was set by that round.
        window.m_nTriggeredStream = 0;
        CaptureRound(window);
        EXPECT_EQ(workers.load(), 2) << "the first round sets both devices";
        EXPECT_EQ(window.m_nTriggeredStream.load(), 2);
        CaptureRound(window);
        CaptureRound(window);
        EXPECT_EQ(workers.load(), 2) << "later rounds keep the devices as they are";
        EXPECT_EQ(window.m_nRoundErrors.load(), 0);
        {
            auto lists = window.m_docRun.Lists();
            ASSERT_EQ(lists->rounds.GetSize(), 3);
            for (int r = 0; r < 3; ++r)
                EXPECT_EQ(lists->rounds[r].points[0].pointExec, 1) << r;
        }
        // What the end of a run does for the triggered head's stream left running.
        window.StopStreamLive();
        // Ends this station so that the next case can start another in the same test.
        Stop();
    }
}

// ---- kill check: a child captures rounds, the test kills it in the middle of one ----

constexpr int kKillPlanes = 3; // planes per set
// 800 * 600 samples of two bytes for two channels: 1920000 bytes written for each plane.
constexpr std::int64_t kKillPlaneBytes = 800 * 600 * 2 * 2; // two channels a plane
// Names the folder the child works in. The parent sets it between fork and exec, and the
// environment survives the exec.
const char* const kChildFolderVariable = "TEVOK_CAPTURE_CHILD_FOLDER";
// Holds the number of the round whose save has to stop; left unset, the child captures until it is
// killed.
const char* const kChildStopInSaveVariable = "TEVOK_CAPTURE_CHILD_STOP_IN_SAVE";

// The planes of every listed round read back by our reader: (round, point, plane) -> hash.
std::map<std::string, std::uint64_t> ListedPlaneHashes(const std::string& cex, int& rounds)
{
    std::map<std::string, std::uint64_t> hashes;
    CExperimentDoc read;
    // Remains -1 if the experiment cannot be loaded, which tells that apart from an experiment
    // without rounds.
    rounds = -1;
    if (CXmlFileReader::LoadExperiment(cex, read, 1) != 1)
        return hashes;
    read.info.filePath = cex;
    int points = 0;
    {
        auto lists = read.Lists();
        rounds = lists->rounds.GetSize();
        // The number of points is taken from the first round, as the child does not change its
        // points.
        points = rounds > 0 ? lists->rounds[0].points.GetSize() : 0;
    }
    CIcsImageFile ours(&read);
    for (int r = 1; r <= rounds; ++r)
        for (int p = 1; p <= points; ++p)
            for (int z = 1; z <= kKillPlanes; ++z) {
                // A plane that cannot be read is left out, so the caller notices it as a missing
                // key.
                if (ours.ReadBlock(r, p, z, 1, false) != 1)
                    continue;
                // Slots 2 and 3 match the filters the child's two channels use.
                const CIcsImageFile::Frame& a = ours.GetBufferSlot(1, 2);
                const CIcsImageFile::Frame& b = ours.GetBufferSlot(1, 3);
                // One value for both channels. The factor 31 keeps two equal channels from
                // cancelling out in the xor and makes an exchange of the two visible.
                hashes[std::to_string(r) + " " + std::to_string(p) + " " + std::to_string(z)] =
                    Hash(a.data(), a.size()) ^ (Hash(b.data(), b.size()) * 31);
            }
    return hashes;
}

// The child: rounds one after the other; after each the planes as listed go to "rounds.txt".
TEST_F(RoundCaptureTest, DISABLED_ChildCapturesRoundsUntilKilled)
{
    // The test is disabled so that it runs only in a child started with the matching flags; the
    // variable has to be there too.
    const char* folder = std::getenv(kChildFolderVariable);
    ASSERT_NE(folder, nullptr);
    TevokDlg& window = StartStation(7);
    // The folder comes from the parent, which has to find the files afterwards, so Plan is not
    // used here.
    m_folder = std::string(folder) + "/";
    fs::create_directories(m_folder + "kill");
    m_cex = m_folder + "kill.cex";
    window.m_docRun.info.filePath = m_cex;
    {
        auto lists = window.m_docRun.Lists();
        lists->points.Add(Point(100, 200, {Channel(2, kKillPlanes, 0), Channel(3, kKillPlanes, 0)}));
        lists->points.Add(Point(300, 400, {Channel(2, kKillPlanes, 0), Channel(3, kKillPlanes, 0)}));
        CTimeLapseSetting block;
        block.interval = 600;
        // Far more rounds than are reached before the kill.
        block.rounds = 1000;
        lists->timeLapseSettings.Add(block);
    }
    // Set: the save of that round stops once it has begun, "saving" tells the test, which kills.
    if (const char* stopIn = std::getenv(kChildStopInSaveVariable)) {
        const int round = std::atoi(stopIn);
        const std::string marker = m_folder + "saving";
        // Called at stages of a save. It acts in the unlocked one, where the document's lists can
        // be read without blocking on this thread's own lock.
        window.m_docRun.SetSaveHookForTest([&window, round, marker](CExperimentDoc::SaveStage stage) {
            // Locked: this thread holds the document lock.
            if (stage != CExperimentDoc::SaveStage::Unlocked)
                return;
            int rounds = 0;
            {
                auto lists = window.m_docRun.Lists();
                rounds = lists->rounds.GetSize();
            }
            // The round being saved is already in the list, so its length is the number of that
            // round.
            if (rounds != round)
                return;
            // The marker is written first, then the thread stops for good. pause() returns after a
            // handled signal, hence the loop around it; SIGKILL ends the process in the middle of
            // the save.
            tevok::test::WriteFileText(marker, "saving");
            for (;;)
                ::pause();
        });
    }
    for (int r = 1; r <= 1000; ++r) {
        CaptureRound(window);
        int rounds = 0;
        // Read back from the experiment file on disk, so "rounds.txt" lists only what was already
        // saved at that time.
        const auto hashes = ListedPlaneHashes(m_cex, rounds);
        std::ostringstream text;
        for (const auto& [key, hash] : hashes)
            text << key << " " << hash << "\n";
        // Replaced whole, so the test never reads half of it.
        tevok::test::WriteFileText(m_folder + "rounds.tmp", text.str());
        // A rename within one file system replaces the old file in a single step.
        fs::rename(m_folder + "rounds.tmp", m_folder + "rounds.txt");
    }
}

// The parameter is the number of planes of the third round that are written before the kill.
class KillDuringRound : public testing::TestWithParam<int> { };

// Starts a child that captures, follows the growth of its image files, kills it in the third
// round, and then compares what is on disk with what the child had noted after its last complete
// round.
TEST_P(KillDuringRound, EveryRoundFinishedBeforeTheKillIsListedAndReadsBackEqual)
{
    const int killAfterPlanes = GetParam();
    // A folder for each parameter, so files of one case do not count in another.
    const std::string folder = tevok::test::SandboxDir() + "/kill" + std::to_string(killAfterPlanes);
    fs::create_directories(folder + "/kill");
    // Nonblocking, so the loop that empties the queue below ends when nothing is left.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Set up before the fork, so no write of the child can come before the watch.
    ASSERT_GE(inotify_add_watch(watch, (folder + "/kill").c_str(), IN_MODIFY), 0);

    // The child replaces itself with a new copy of this program at once, since a forked copy of a
    // process with threads is no place to start a window.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kChildFolderVariable, folder.c_str(), 1);
        // /proc/self/exe is this very test program. The filter picks one test, and the extra flag
        // is needed because that test is disabled.
        execl("/proc/self/exe", "capture-child", "--gtest_also_run_disabled_tests",
              "--gtest_filter=RoundCaptureTest.DISABLED_ChildCapturesRoundsUntilKilled", nullptr);
        // Reached only if the exec failed. _exit skips the exit handlers and buffered output
        // inherited from the parent.
        _exit(127);
    }
    // Two whole rounds, then the planes of the third: each point's set grows by one plane a write.
    const std::int64_t roundBytes = 2 * kKillPlanes * kKillPlaneBytes;
    // A round is 2 points * 3 planes * 1920000 = 11520000 bytes. Two rounds and 1 plane make
    // 24960000, two rounds and 4 planes 30720000.
    const std::int64_t target = 2 * roundBytes + killAfterPlanes * kKillPlaneBytes;
    // Sums the sizes of the image data files alone; headers and the experiment file do not count.
    auto written = [&] {
        std::int64_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder + "/kill"))
            if (entry.path().extension() == ".ids")
                total += static_cast<std::int64_t>(entry.file_size());
        return total;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{watch, POLLIN, 0};
        // Wakes on a write or after a second at the latest, so the deadline and the child's state
        // are also checked when nothing is written.
        if (poll(&fd, 1, 1000) > 0) {
            char events[4096];
            // The events themselves do not matter; they are read away so that the next poll waits
            // again.
            while (read(watch, events, sizeof events) > 0) { }
        }
        reached = written() >= target;
        int status = 0;
        // WNOHANG returns 0 while the child runs. An early end means that it failed, and the kill
        // would test nothing.
        if (waitpid(child, &status, WNOHANG) == child)
            FAIL() << "the child ended before the kill";
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so its files no longer change while they are read.
    waitpid(child, &status, 0);
    close(watch);
    // Asserted after the kill, so a test that fails here leaves no child behind.
    ASSERT_TRUE(reached) << "the child wrote " << written() << " of " << target << " bytes";

    const std::string cex = folder + "/kill.cex";
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(cex), 0);
    std::map<std::string, std::uint64_t> before;
    {
        std::istringstream lines(tevok::test::ReadFileText(folder + "/rounds.txt"));
        std::string r, p, z;
        std::uint64_t hash = 0;
        // Four fields a line, as the child wrote them: round, point, plane and hash. The first
        // three are joined again to the same key.
        while (lines >> r >> p >> z >> hash)
            before[r + " " + p + " " + z] = hash;
    }
    int listed = 0;
    const auto after = ListedPlaneHashes(cex, listed);
    // Not an exact count: the third round is in progress, and the test leaves open whether it is
    // listed.
    EXPECT_GE(listed, 2) << "a round finished before the kill is missing";
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(before.empty());
    // Goes through the planes noted before the kill; the file may hold more, which is not held
    // against it.
    for (const auto& [key, hash] : before) {
        SCOPED_TRACE(key);
        auto found = after.find(key);
        ASSERT_NE(found, after.end()) << "a plane listed before the kill is gone";
        EXPECT_EQ(found->second, hash);
    }
}

// 1 stops within the first point's set; 4 is past its three planes, so the kill comes in the
// second point's.
INSTANTIATE_TEST_SUITE_P(PlanesIntoTheRound, KillDuringRound, testing::Values(1, 4));

// Kills the child while it is held in the save of round three. The experiment file found
// afterwards has to be the complete one of round two.
TEST(KillDuringSave, EveryRoundFinishedBeforeTheKillIsListedAndReadsBackEqual)
{
    constexpr int kSavedRound = 3; // killed while the experiment file of this round is being saved
    const std::string folder = tevok::test::SandboxDir() + "/killsave";
    fs::create_directories(folder + "/kill");
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Watches the folder itself, where the marker appears, for files closed after writing or moved
    // into place.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kChildFolderVariable, folder.c_str(), 1);
        // Tells the child in which round's save to stop.
        setenv(kChildStopInSaveVariable, std::to_string(kSavedRound).c_str(), 1);
        execl("/proc/self/exe", "capture-child", "--gtest_also_run_disabled_tests",
              "--gtest_filter=RoundCaptureTest.DISABLED_ChildCapturesRoundsUntilKilled", nullptr);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool saving = false;
    while (!saving && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{watch, POLLIN, 0};
        if (poll(&fd, 1, 1000) > 0) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) { }
        }
        // The events only wake the loop; the marker's existence decides.
        saving = fs::exists(folder + "/saving");
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            FAIL() << "the child ended before the kill";
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(watch);
    ASSERT_TRUE(saving) << "the child never reached the save of round " << kSavedRound;

    const std::string cex = folder + "/kill.cex";
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(cex), 0);
    std::map<std::string, std::uint64_t> before;
    {
        std::istringstream lines(tevok::test::ReadFileText(folder + "/rounds.txt"));
        std::string r, p, z;
        std::uint64_t hash = 0;
        while (lines >> r >> p >> z >> hash)
            before[r + " " + p + " " + z] = hash;
    }
    int listed = 0;
    const auto after = ListedPlaneHashes(cex, listed);
    // Exact here, unlike the kill within a round: the third save was held before it could replace
    // the file, so two rounds are listed.
    EXPECT_EQ(listed, kSavedRound - 1) << "the rounds finished before the save";
    // Two rounds of two points with three planes make 12 entries.
    ASSERT_EQ(before.size(), static_cast<std::size_t>((kSavedRound - 1) * 2 * kKillPlanes));
    for (const auto& [key, hash] : before) {
        SCOPED_TRACE(key);
        auto found = after.find(key);
        ASSERT_NE(found, after.end()) << "a plane listed before the kill is gone";
        EXPECT_EQ(found->second, hash);
    }
}

// ---- kill check during a stream ----

const char* const kStreamChildVariable = "TEVOK_CAPTURE_STREAM_FOLDER";

TEST_F(RoundCaptureTest, DISABLED_ChildStreamsUntilKilled)
{
    const char* folder = std::getenv(kStreamChildVariable);
    ASSERT_NE(folder, nullptr);
    TevokDlg& window = StartStation(21);
    m_folder = std::string(folder) + "/";
    fs::create_directories(m_folder + "stream");
    m_cex = m_folder + "stream.cex";
    window.m_docRun.info.filePath = m_cex;
    {
        auto lists = window.m_docRun.Lists();
        lists->points.Add(Point(100, 200, {Channel(2, 1, 0)}));
        CTimeLapseSetting block;
        block.interval = 3600;
        block.rounds = 1;
        // One stream of an hour, longer than the parent waits, so it is still running when the
        // kill comes.
        block.streamTime = 3600;
        lists->timeLapseSettings.Add(block);
    }
    ASSERT_EQ(window.m_camera.ApplySetting(Channel(2, 1, 0), 1), S_OK);
    window.SetDeviceBusy(TRUE); // as the run marks its devices before a round
    std::thread worker([&] {
        CoInitialize(nullptr);
        window.StreamRound();
        CoUninitialize();
    });
    // Served until the test kills the process.
    PumpUntil([] { return false; }, std::chrono::minutes(5), WaitForInput);
    worker.join();
    window.SetDeviceBusy(FALSE);
}

// While a stream runs, the experiment file is saved from time to time and not for each frame.
// After a kill, the frames it lists have to be readable, and only the newest may be missing from
// it.
TEST(KillDuringStream, ListedFramesReadBackAndAtMostTheLastTenSecondsAreUnlisted)
{
    const std::string folder = tevok::test::SandboxDir() + "/killstream";
    fs::create_directories(folder + "/stream");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kStreamChildVariable, folder.c_str(), 1);
        execl("/proc/self/exe", "capture-child", "--gtest_also_run_disabled_tests",
              "--gtest_filter=RoundCaptureTest.DISABLED_ChildStreamsUntilKilled", nullptr);
        _exit(127);
    }
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Added after the child has started, so early writes may go unnoticed; the sizes are checked
    // after each poll, at least once a second, and make up for that.
    ASSERT_GE(inotify_add_watch(watch, (folder + "/stream").c_str(), IN_MODIFY), 0);
    // Frames come every half second of clock: 30 of them span more than one save.
    constexpr std::int64_t kFrameBytes = 800 * 600 * 2;
    // 30 frames of 800 * 600 * 2 = 960000 bytes, one channel each: 28800000 bytes in all.
    constexpr std::int64_t kFrames = 30;
    auto frames = [&] {
        std::int64_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder + "/stream"))
            if (entry.path().extension() == ".ids")
                total += static_cast<std::int64_t>(entry.file_size());
        // The division drops a frame that is written only in part.
        return total / kFrameBytes;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{watch, POLLIN, 0};
        if (poll(&fd, 1, 1000) > 0) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) { }
        }
        reached = frames() >= kFrames;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            FAIL() << "the child ended before the kill";
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(watch);
    ASSERT_TRUE(reached) << "the child streamed " << frames() << " frames";
    // Counted again after the child is gone, as it may have written more between the last check
    // and the kill.
    const std::int64_t written = frames();

    const std::string cex = folder + "/stream.cex";
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(cex), 0);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(cex, read, 1), 1);
    read.info.filePath = cex;
    int listed = 0;
    {
        auto lists = read.Lists();
        listed = lists->rounds.GetSize();
        if (listed > 0) {
            EXPECT_EQ(lists->rounds[0].streamBlock, 1);
        }
    }
    EXPECT_GE(listed, 1) << "nothing was listed during the stream";
    // Ten seconds of clock hold twenty frames; a few more may be in flight at a save.
    EXPECT_GE(listed, written - 25);
    // The file may lag behind the data but must not run ahead of it: a listed frame without
    // samples could not be read.
    EXPECT_LE(listed, written);
    CIcsImageFile ours(&read);
    for (int r = 1; r <= listed; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(ours.ReadBlock(r, 1, 1, 1, false), 1);
        const CIcsImageFile::Frame& frame = ours.GetBufferSlot(1, 2);
        ASSERT_EQ(frame.size(), 800u * 600u);
        EXPECT_NE(std::count(frame.begin(), frame.end(), 0), static_cast<std::ptrdiff_t>(frame.size()));
    }
}

// ---- a full disk: a child captures one round with its file size limited ----

const char* const kFullDiskVariable = "TEVOK_CAPTURE_FULL_DISK_FOLDER";

// Captures one round under a limit on the size of its files, which stands in for a full disk, and
// leaves the reported paths for the parent.
TEST_F(RoundCaptureTest, DISABLED_ChildCapturesOnAFullDisk)
{
    const char* folder = std::getenv(kFullDiskVariable);
    ASSERT_NE(folder, nullptr);
    TevokDlg& window = StartStation(7);
    m_folder = std::string(folder) + "/";
    fs::create_directories(m_folder + "full");
    m_cex = m_folder + "full.cex";
    window.m_docRun.info.filePath = m_cex;
    {
        auto lists = window.m_docRun.Lists();
        lists->points.Add(Point(100, 200, {Channel(2, kKillPlanes, 0), Channel(3, kKillPlanes, 0)}));
        CTimeLapseSetting block;
        block.interval = 600;
        block.rounds = 10;
        lists->timeLapseSettings.Add(block);
    }
    std::string failed;
    window.m_writeErrorHookForTest = [&](const std::string& path) { failed += path + "\n"; };
    // The disk fills in the middle of the second plane; a write past it fails instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    // One and a half planes, 2880000 bytes: the first plane of 1920000 fits, the second would end
    // at 3840000. The limit holds for each file by itself, so the small experiment file can still
    // be written.
    rlimit limit{static_cast<rlim_t>(kKillPlaneBytes + kKillPlaneBytes / 2),
                 static_cast<rlim_t>(kKillPlaneBytes + kKillPlaneBytes / 2)};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    CaptureRound(window);
    // Also written under the limit, which its few lines do not reach.
    tevok::test::WriteFileText(m_folder + "failed.txt", failed);
}

// Runs the limited capture in a child, as the file size limit could not be raised again in this
// process and would hit the tests that follow.
TEST(FullDisk, APlaneThatCannotBeWrittenIsReportedByItsPathAndTheExperimentStillOpens)
{
    const std::string folder = tevok::test::SandboxDir() + "/fulldisk";
    fs::create_directories(folder);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kFullDiskVariable, folder.c_str(), 1);
        execl("/proc/self/exe", "capture-child", "--gtest_also_run_disabled_tests",
              "--gtest_filter=RoundCaptureTest.DISABLED_ChildCapturesOnAFullDisk", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child's exit status is nonzero when one of its own checks fails, so those count here as
    // well.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    const std::string failed = tevok::test::ReadFileText(folder + "/failed.txt");
    // Searched for in the list, since the same file may be reported more than once.
    EXPECT_NE(failed.find(folder + "/full/full_1_20.ids"), std::string::npos) << failed;
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(XmlLint(folder + "/full.cex"), 0);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(folder + "/full.cex", read, 1), 1);
    auto lists = read.Lists();
    // The round stays listed although part of its data is missing.
    EXPECT_EQ(lists->rounds.GetSize(), 1);
}

} // namespace
} // namespace mainwndtest
