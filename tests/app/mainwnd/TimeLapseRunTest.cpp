// A time-lapse run of the main window on the simulated devices and a manual clock, moved on by the
// devices' sleeps and by the test at each wait for the next round, so that hours of schedule pass
// in milliseconds: the start's refusals, the schedule of the
// rounds, pause and resume with its catch-up, abort, device and write errors, and what each state
// of a run refuses.
#include "MainWindowSupport.h"

#include "ConfirmationDlg.h"
#include "DeviceMessages.h"
#include "InProcessPanelDlg.h"
#include "MessagePump.h"
#include "PanelHost.h"
#include "TimeLapseSchedule.h"

#include "model/RoundImage.h"
#include "model/XmlFileReader.h"
#include "res/InProcessResourceIds.h"
#include "win/Clock.h"
#include "win/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace mainwndtest {
namespace {

// Real time, not the manual clock: the condition variable in Gate::Hold waits on the system's own
// clock. It is long because it ends only tests that have gone wrong; a passing wait returns as
// soon as its condition holds.
constexpr auto kBound = std::chrono::seconds(240);

// A worker held inside a hook until the test lets it go.
class Gate {
public:
    // On the worker: returns once released (or after the bound, so that a failing test ends).
    void Hold()
    {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        // The predicate makes the order of the calls irrelevant: if Release came first, m_released
        // is already true and the wait returns at once. Nothing sets the flag back, so a gate
        // opens once and later calls of Hold pass straight through.
        m_changed.wait_for(lock, kBound, [this] { return m_released; });
    }
    // Asked repeatedly by the test's WaitUntil. True means that the worker has reached the hook,
    // and it stays true after the release, so it does not tell whether the worker is still inside.
    bool Held()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// The fixture couples three things: the manual clock, the hook through which a run reports its
// events, and the scripted answers to the boxes. OnHook records each event and then runs the
// action a test registered for it with On, so a test can steer the run from inside a round or a
// wait.
class TimeLapseRunTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // With this a sleep of the simulated devices moves the manual clock instead of costing
        // real time, so a round takes some clock time though the test hardly waits.
        m_clock->SetAutoAdvanceOnSleep(true);
        m_scopedClock = std::make_unique<win::ScopedClock>(m_clock);
        static int serial = 0;
        // The process id keeps test processes running side by side apart, and the serial keeps the
        // tests of one process apart. The second test of process 4321 gets
        // "timelapse-run-4321-2/". The closing slash matters, as file names are appended to
        // m_folder directly.
        m_folder =
            testing::TempDir() + "timelapse-run-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "/";
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base class is taken down while the manual clock is still
        // installed and the folder still exists, and both go only afterwards.
        MainWindowTest::TearDown();
        m_scopedClock.reset();
        std::error_code ignored;
        // The overload with an error code does not throw for a failed removal, so a file that
        // cannot be deleted does not fail a test that has passed.
        std::filesystem::remove_all(m_folder, ignored);
    }

    TevokDlg& StartWindow()
    {
        TevokDlg& window = Start({1});
        // Without a stable temperature each start would first ask whether to begin all the same,
        // and that question would take an answer scripted for another box.
        window.m_microscope.m_state.temperatureStable = 1;
        // Set for each window anew, as some tests stop and start several windows in a loop. The
        // hook keeps a pointer to the fixture, whose recorded events outlive the single window.
        window.SetRunHookForTest([this](const char* event, int value) { OnHook(event, value); });
        return window;
    }

    // One executed point of one condition per entry of `points`, and the blocks (interval, rounds).
    static void Plan(TevokDlg& window, std::initializer_list<std::pair<int, int>> blocks, int points = 1,
                     bool executed = true)
    {
        auto lists = window.m_docRun.Lists();
        // Both lists are emptied first, so a second call replaces the plan and does not add to it.
        // The table of refusals relies on this, planning anew for each case on one window.
        lists->points.RemoveAll();
        lists->timeLapseSettings.RemoveAll();
        for (int i = 0; i < points; ++i) {
            CPointInfo point;
            point.pointExec = executed ? 1 : 0;
            // The X position tells the points apart: three points lie at 1000, 2000 and 3000. A
            // test can thus see from a recorded round which of the planned points it holds.
            point.pointX = 1000 * (i + 1);
            point.pointY = 2000;
            point.pointZ = 300;
            CObCondition condition;
            condition.pointZ = 300;
            point.AddCondition(condition, TransformParam(), TransformParam());
            lists->points.Add(point);
        }
        for (const auto& [interval, rounds] : blocks) {
            CTimeLapseSetting block;
            block.interval = interval;
            block.rounds = rounds;
            lists->timeLapseSettings.Add(block);
        }
    }

    // Execute Timelapse answered OK in the confirmation window, with `name` in the save dialog and
    // then with `buttons`.
    void Execute(TevokDlg& window, const std::string& name, const std::vector<int>& buttons = {})
    {
        ExecuteTimeLapse(window, m_folder + name, buttons);
    }

    // Seconds of clock since the run started.
    std::int64_t RunSeconds(TevokDlg& window) const { return win::UnixTimeNow() - window.m_docRun.timeTimelapseStart; }

    // Called from the run's workers as well, so the shared state is touched only under the mutex.
    // The value depends on the event: for "round" and "skip" it is the round's offset in seconds,
    // for "wait" the seconds remaining.
    void OnHook(const char* event, int value)
    {
        // The action is copied under the lock and called after it is released. Actions call
        // Values, which takes the same non-recursive mutex, and some block in a Gate for long;
        // called under the lock, they would deadlock or hold up the test thread.
        std::function<void(int)> action;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the action runs, so an action already finds its own event in the
            // list. The "capture" actions depend on the same order when they count the "round"
            // events to learn which round they are in.
            m_events.emplace_back(event, value);
            if (std::string(event) == "round")
                m_roundClock.push_back(win::CurrentClock()->UnixMs());
            auto it = m_actions.find(event);
            if (it != m_actions.end())
                action = it->second;
        }
        // An action for "wait" takes the place of the default, which moves the clock by the whole
        // remainder, for example 600 s as 600000 ms. An empty function registered for an event
        // counts as none, so On("wait", {}) brings the default back.
        if (action)
            action(value);
        else if (std::string(event) == "wait")
            m_clock->Advance(static_cast<std::uint64_t>(value) * 1000); // the wait ends at once
    }
    // The run is paused (answered Yes) as the round at `offset` seconds begins.
    void PauseAtRound(TevokDlg& window, int offset)
    {
        // The window is held by reference and the offset by value, as the action outlives this
        // call. The answer is scripted just before the request because the request asks its
        // question at once. The action stays registered until another one for "round" replaces it.
        On("round", [this, &window, offset](int at) {
            if (at == offset) {
                m_answers->ScriptButton(IDYES);
                window.RequestPauseTimeLapse();
            }
        });
    }
    void On(const std::string& event, std::function<void(int)> action)
    {
        std::lock_guard lock(m_mutex);
        // One action per event: a later call replaces the earlier one, and an empty function
        // switches it off. Tests use this to drop an action before the local variables it refers
        // to go out of scope.
        m_actions[event] = std::move(action);
    }
    // Returns a copy in the order of arrival, so the caller can compare it while a worker goes on
    // adding events.
    std::vector<int> Values(const std::string& event)
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> values;
        for (const auto& [name, value] : m_events)
            if (name == event)
                values.push_back(value);
        return values;
    }
    std::vector<std::int64_t> RoundClockMs()
    {
        std::lock_guard lock(m_mutex);
        return m_roundClock;
    }

    // Says only that the run is over, not how: a finished, an aborted and a failed run all satisfy
    // it. The tests therefore also check statusFinish or the text on the panel.
    static bool Ended(TevokDlg& window) { return !window.m_docRun.statusRunning && !window.m_docRun.statusBusy; }
    static std::string PanelStatus(TevokDlg& window)
    {
        CString text;
        window.GetInProcessPanel()->GetDlgItemText(IDC_PROC_STATUS, text);
        return text.c_str();
    }
    // The pause carried out at a boundary, not only requested.
    static bool Paused(TevokDlg& window)
    {
        // The flags alone are not enough for the tests that go on to read the panel, so its text
        // is part of the condition. Running must still be set, since a paused run is not an ended
        // one.
        return window.m_docRun.statusRunning && window.m_docRun.statusPause && !window.m_docRun.statusBusy &&
            !window.m_bDeviceBusy && PanelStatus(window) == "Time-lapse is paused.";
    }
    // Asks on the interface thread as the user would, the box answered with `button`.
    void Request(TevokDlg& window, int (TevokDlg::*request)(), int button, int* result = nullptr)
    {
        // The lambda refers to the parameters and to the caller's result by reference, so it must
        // have run before Request returns. The callers count on that too, checking the outcome in
        // the next line. It may be called on a worker, as the "wait" hook of one test does.
        win::RunOnWindowThread(window.m_hWnd, [&] {
            m_answers->ScriptButton(button);
            const int r = (window.*request)();
            if (result)
                *result = r;
        });
    }

    // A call in a state of the run: what it answers and which boxes it shows, the boxes answered with
    // `buttons`.
    struct Call {
        const char* name;
        std::function<int()> act;
        std::vector<int> buttons;
        // For the requests 1 means accepted or nothing to do, and 0 means that the user declined
        // the question. The mode switches return the mode the window is in afterwards.
        int result;
        // Compared as a whole and in order, so an empty list demands that no box appears.
        std::vector<std::string> texts;
    };
    void CheckCalls(const std::vector<Call>& calls)
    {
        // The calls run one after the other on the same window, each finding the state the
        // previous one left. Declined requests therefore come before the accepted one, which
        // changes the state of the run.
        for (const Call& call : calls) {
            SCOPED_TRACE(call.name);
            // Drops the texts of the previous call, so that each call is compared with its own
            // boxes only.
            m_answers->Clear();
            for (int button : call.buttons)
                m_answers->ScriptButton(button);
            EXPECT_EQ(call.act(), call.result);
            EXPECT_EQ(m_answers->MessageTexts(), call.texts);
        }
    }

    std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
    std::unique_ptr<win::ScopedClock> m_scopedClock;
    std::string m_folder;
    // Taken by OnHook, On, Values and RoundClockMs, because hooks arrive on workers while the test
    // thread reads the lists and exchanges the actions.
    std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_events;
    std::vector<std::int64_t> m_roundClock;
    std::map<std::string, std::function<void(int)>> m_actions;
};

// Each case passes the checks of the cases before it and stops at a later one: points, time
// blocks, temperature, confirmation, save dialog, and finally the chosen file. The exact list of
// texts also shows that no later question was asked.
TEST_F(TimeLapseRunTest, StartRefusesWithItsTextsInOrder)
{
    TevokDlg& window = StartWindow();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<int> buttons; // the answers to the boxes before the confirmation
        int confirmation; // IDOK, IDCANCEL, or 0 when it must not come
        bool fileChosen; // the save dialog's answer, when it comes
        std::vector<std::string> texts;
    };
    const std::string name = "refused.cex";
    const Case cases[] = {
        {"no point",
         [&] {
             Plan(window, {{600, 2}}, 0);
         },
         {},
         0,
         false,
         {"Points is not set."}},
        {"no executed point",
         [&] {
             // Two points are planned, but neither is marked for execution. The start treats that
             // like an empty list and gives the same text.
             Plan(window, {{600, 2}}, 2, false);
         },
         {},
         0,
         false,
         {"Points is not set."}},
        {"no block", [&] { Plan(window, {}, 1); }, {}, 0, false, {"Time is not set."}},
        {"temperature not stable, No",
         [&] {
             Plan(window, {{600, 2}});
             // Has to be set here, as the loop makes the temperature stable again before it calls
             // prepare.
             window.m_microscope.m_state.temperatureStable = 0;
         },
         {IDNO},
         0,
         false,
         {"Temperature is not stable yet. Would you like to start Time-Lapse now?"}},
        {"confirmation cancelled",
         [&] {
             Plan(window, {{600, 2}});
         },
         {},
         IDCANCEL,
         false,
         {}},
        {"save dialog cancelled",
         [&] {
             Plan(window, {{600, 2}});
         },
         {},
         IDOK,
         false,
         {}},
        {"file open in the acquired view",
         [&] {
             Plan(window, {{600, 2}});
             // The same path that the save dialog will return, so the run would write to the file
             // that is open in the other view.
             window.m_docAcquired.info.filePath = m_folder + name;
         },
         {},
         IDOK,
         true,
         {"This file is opened in 'Time-lapse images <Acquired>' window."}},
        {"experiment file exists, Cancel",
         [&] {
             Plan(window, {{600, 2}});
             std::ofstream(m_folder + name) << "old";
         },
         {},
         IDOK,
         true,
         {"The file exists. Overwrite?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case left, so that the cases do not depend on each other. The
        // file of the last case stays, and its content is checked after the loop.
        std::filesystem::remove(m_folder + name);
        window.m_docAcquired.info.filePath.clear();
        window.m_microscope.m_state.temperatureStable = 1;
        c.prepare();
        m_answers->Clear();
        for (int button : c.buttons)
            m_answers->ScriptButton(button);
        bool confirmationShown = false;
        if (c.confirmation)
            panelstest::ActInModalLoop([&] {
                if (ConfirmationDlg* confirmation = window.GetRunConfirmation()) {
                    confirmationShown = true;
                    confirmation->EndDialog(c.confirmation);
                }
            });
        // The save dialog comes only after a confirmation answered OK. An answer scripted for the
        // other cases would be left for a dialog that never opens.
        if (c.confirmation == IDOK) {
            ui::TestAnswerer::Answer file;
            file.accept = c.fileChosen;
            file.path = m_folder + name;
            m_answers->Script(file);
        }
        // The overwrite question is answered Cancel.
        m_answers->ScriptButton(IDCANCEL);
        window.StartTimeLapse();
        ui::test::Flush();
        EXPECT_EQ(m_answers->MessageTexts(), c.texts);
        EXPECT_EQ(confirmationShown, c.confirmation != 0);
        EXPECT_FALSE(window.m_docRun.statusRunning);
        // The events are not cleared between the cases, so this covers every case so far: none of
        // them has begun a round.
        EXPECT_TRUE(Values("round").empty());
    }
    // Refused at the overwrite question: the old file is left as it was.
    std::ifstream old(m_folder + name);
    std::string content;
    old >> content;
    EXPECT_EQ(content, "old");
}

TEST_F(TimeLapseRunTest, AnImageFileOfPointOneAsksBeforeOverwriting)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 1}});
    // Set ahead of the start so that the name worked out below is the one the run itself will
    // arrive at for the same experiment path.
    window.m_docRun.info.filePath = m_folder + "images.cex";
    std::string ids;
    {
        CObCondition condition;
        {
            auto lists = window.m_docRun.Lists();
            condition = lists->points[0].conditions[0];
        }
        CRoundImage scratch;
        scratch.filename = window.m_docRun.GetImageBaseName(1, condition);
        ASSERT_TRUE(window.m_docRun.ResolveStoredName(scratch.GetIdsFileName(), ids));
    }
    // An output stream creates the file but not its folders, so these must exist before the line
    // below can leave a file there.
    std::filesystem::create_directories(std::filesystem::path(ids).parent_path());
    std::ofstream(ids) << "frames";
    m_answers->Clear();
    Execute(window, "images.cex", {IDCANCEL});
    // No experiment file of that name exists in the new folder, so the one question can only come
    // from the image file.
    EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"The file exists. Overwrite?"});
    EXPECT_TRUE(std::filesystem::exists(ids));
    EXPECT_FALSE(window.m_docRun.statusRunning);
}

TEST_F(TimeLapseRunTest, BlocksStartRoundsAtTheirOffsetsAndTheRunFinishes)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 3}, {3600, 2}});
    Execute(window, "blocks.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    // The first block gives 0, 600 and 1200. The second begins one of its own intervals after the
    // last round of the first, at 1200 + 3600 = 4800, and its second round follows at 8400.
    EXPECT_EQ(Values("round"), (std::vector<int>{0, 600, 1200, 4800, 8400}));
    const std::vector<std::int64_t> clock = RoundClockMs();
    ASSERT_EQ(clock.size(), 5u);
    for (std::size_t i = 0; i < clock.size(); ++i) {
        SCOPED_TRACE(i);
        // Never before its offset.
        EXPECT_GE((clock[i] - clock[0]) / 1000, Values("round")[i]);
    }
    EXPECT_TRUE(window.m_docRun.statusFinish);
    EXPECT_EQ(window.m_docRun.currentRound, 5);
    {
        auto lists = window.m_docRun.Lists();
        // A block whose rounds are all done has state 2. The test of the resumed pause sees 1 in a
        // block with rounds still ahead.
        EXPECT_EQ(lists->timeLapseSettings[0].roundState, 2);
        EXPECT_EQ(lists->timeLapseSettings[1].roundState, 2);
    }
    EXPECT_EQ(m_answers->MessageTexts(),
              std::vector<std::string>{"Time-lapse is finished.\n\nFile path = " + m_folder + "blocks.cex"});
    EXPECT_EQ(PanelStatus(window), "Time-lapse is finished.");
    EXPECT_TRUE(std::filesystem::exists(m_folder + "blocks.cex"));
    std::ifstream csv(window.m_docRun.info.GetPointsCsvPath(true));
    const std::string written((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, FormatPointsCsv(window.m_docRun));
    // The first and the last line break differ only if there are at least two, so a file with
    // nothing but its header would fail here.
    EXPECT_NE(written.find('\n'), written.rfind('\n')); // the header and the point
    EXPECT_FALSE(window.IsSettingDocClean());
}

TEST_F(TimeLapseRunTest, RoundsAreRecordedAtTheirBlocksOffsetsWithTheCheckedPointsOnly)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 2}, {3600, 2}}, 3);
    {
        auto lists = window.m_docRun.Lists();
        // The middle one of three points, so the rounds must close the gap: the point with X 3000
        // is then expected at index 1.
        lists->points[1].pointExec = 0;
    }
    Execute(window, "records.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    ASSERT_TRUE(window.m_docRun.statusFinish);

    CExperimentDoc read;
    // The file is read back into a document of its own, so the checks below concern what was
    // written and not what the window still holds in memory.
    ASSERT_EQ(CXmlFileReader::LoadExperiment(m_folder + "records.cex", read, 1), 1);
    auto lists = read.Lists();
    ASSERT_EQ(lists->points.GetSize(), 2) << "the unchecked point stayed in the run";
    // The first round of the second block is its interval after the last of the first.
    const std::int32_t scheduled[] = {0, 600, 4200, 7800};
    ASSERT_EQ(lists->rounds.GetSize(), 4);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const CRoundInfo& round = lists->rounds[r];
        EXPECT_EQ(round.roundScheduleTime, scheduled[r]);
        ASSERT_EQ(round.points.GetSize(), 2);
        EXPECT_EQ(round.points[0].pointX, 1000);
        EXPECT_EQ(round.points[1].pointX, 3000);
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(round.points[p].pointExec, 1) << p;
    }
}

TEST_F(TimeLapseRunTest, OneBlockOfOneRoundFinishesWithoutAWait)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 1}});
    Execute(window, "single.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    EXPECT_EQ(Values("round"), std::vector<int>{0});
    // The wait belongs to the gap between two rounds. After the last round of the plan the run
    // goes straight to its end.
    EXPECT_TRUE(Values("wait").empty());
    EXPECT_TRUE(window.m_docRun.statusFinish);
}

TEST_F(TimeLapseRunTest, ARoundOverrunningItsIntervalIsFollowedAtOnceAndKeepsTheSchedule)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 4}});
    // The second round takes 1000 s of its 600 s interval.
    On("capture", [&](int) {
        // The "round" event is recorded before the capture begins, so a count of 2 means that the
        // second round is being captured. The clock moves by 1000 * 1000 ms, that is 1000 s.
        if (Values("round").size() == 2)
            m_clock->Advance(1000 * 1000);
    });
    Execute(window, "overrun.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    EXPECT_EQ(Values("round"), (std::vector<int>{0, 600, 1200, 1800}));
    const std::vector<std::int64_t> clock = RoundClockMs();
    ASSERT_EQ(clock.size(), 4u);
    // Round two starts at 600 and takes 1000 s, so round three, due at 1200, starts at 1600. The
    // division drops the fraction of a second that the devices add.
    EXPECT_EQ((clock[2] - clock[0]) / 1000, 1600);
    // Round four keeps its planned offset of 1800. Counted from the late start of round three it
    // would have come at 2200.
    EXPECT_GE((clock[3] - clock[0]) / 1000, 1800);
    // Only the waits before rounds 2 and 4.
    for (int remaining : Values("wait"))
        EXPECT_LE(remaining, 600);
    EXPECT_TRUE(window.m_docRun.statusFinish);
}

TEST_F(TimeLapseRunTest, APauseInRoundThreeResumedLaterSkipsTheOverdueRounds)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 10}});
    PauseAtRound(window, 1200);
    Execute(window, "paused.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Paused(window); }, kBound));
    // The round in flight completed before the pause.
    EXPECT_EQ(window.m_docRun.currentRound, 3);
    EXPECT_EQ(window.m_docRun.nextRoundTime, 1800);
    EXPECT_EQ(PanelStatus(window), "Time-lapse is paused.");
    // Replaces the pausing action, which is done with. The abort requested in the round at 3600
    // ends the run there, so the remaining rounds of the ten need not be run.
    On("round", [&](int offset) {
        if (offset == 3600) {
            m_answers->ScriptButton(IDYES);
            window.RequestAbortTimeLapse();
        }
    });

    // The overdue rounds are recorded on a worker, this thread serving the windows meanwhile. Each
    // skipped round finds a new sample (chamber 30.1, 30.2, ...) and appends its line to the
    // experiment's log before the next one is recorded.
    std::thread::id recordedOn;
    const std::string temperatureLog = window.m_docRun.info.GetTemperatureLogPath(true);
    std::vector<std::size_t> linesAtSkip;
    On("skip", [&](int) {
        recordedOn = std::this_thread::get_id();
        std::ifstream log(temperatureLog);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        // Counted before this round adds its own sample, so the number is that of the lines
        // written up to the previous skip. Used as an index, it is the first place where this
        // round's line may stand.
        linesAtSkip.push_back(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        CTemperatureSample sample;
        // The value is in tenths of a degree. The count has just been appended, so the first skip
        // has size 1 and gives 301, logged as 30.1, and the third gives 303.
        sample.chamberA = 301 + static_cast<int>(linesAtSkip.size()) - 1;
        window.m_docRun.AppendTemperatureSample(sample);
    });
    // Moves the clock on by 2100 s. Round three began at 1200, so the run is now at 3300 or a
    // little more: the rounds at 1800, 2400 and 3000 are overdue, and the one at 3600 is still
    // ahead.
    m_clock->Advance(35 * 60 * 1000);
    const std::int64_t resumedAt = RunSeconds(window);
    // On a paused run this resumes and does not start anew, so no confirmation and no file name
    // are scripted. The catch-up is over when it returns, which is why the results of the "skip"
    // action can be read right after it.
    window.StartTimeLapse();
    EXPECT_NE(recordedOn, std::this_thread::get_id());
    EXPECT_EQ(window.GetMode(), kModeInProcess);
    EXPECT_EQ(Values("skip"), (std::vector<int>{1800, 2400, 3000}));
    ASSERT_EQ(linesAtSkip.size(), 3u);
    {
        std::ifstream log(temperatureLog);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        // Sample k's line lies between what skip k and skip k + 1 found written.
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const std::string chamber = ",30." + std::to_string(k + 1) + ",";
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.find(chamber) != std::string::npos; });
            ASSERT_NE(line, lines.end()) << "no line for the skipped round";
            const auto at = static_cast<std::size_t>(line - lines.begin());
            EXPECT_GE(at, linesAtSkip[k]);
            // The last skipped round has no successor to give an upper limit, so only the lower
            // one is checked for it.
            if (k + 1 < 3) {
                EXPECT_LT(at, linesAtSkip[k + 1]) << "the line was not written by its skipped round";
            }
        }
    }
    // Skipped rounds count like captured ones: three captured and three skipped make 6, and the
    // next round is the seventh, at 6 * 600 = 3600.
    EXPECT_EQ(window.m_docRun.currentRound, 6);
    EXPECT_EQ(window.m_docRun.nextRoundTime, 3600);
    EXPECT_GE(resumedAt, 3000);
    {
        auto lists = window.m_docRun.Lists();
        EXPECT_EQ(lists->timeLapseSettings[0].roundState, 1);
    }
    // The next round is the first one still ahead, on its offset; the run is ended there.
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    EXPECT_EQ(Values("round"), (std::vector<int>{0, 600, 1200, 3600}));
    ASSERT_EQ(RoundClockMs().size(), 4u);
    EXPECT_GE((RoundClockMs()[3] - RoundClockMs()[0]) / 1000, 3600);
    EXPECT_EQ(PanelStatus(window), "Time-lapse is aborted.");
}

TEST_F(TimeLapseRunTest, AResumeAfterTheWholeScheduleFinishesTheRunWithoutCapturing)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 5}});
    PauseAtRound(window, 600);
    Execute(window, "late.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Paused(window); }, kBound));
    // Ten hours are 36000 s, far beyond the last offset of the plan, 4 * 600 = 2400, so no round
    // is left to wait for.
    m_clock->Advance(10 * 3600 * 1000);
    m_answers->Clear();
    // On a paused run the pause request resumes it, and without a question: the only text found
    // below is the one about the finished run.
    Request(window, &TevokDlg::RequestPauseTimeLapse, IDYES);
    EXPECT_EQ(Values("skip"), (std::vector<int>{1200, 1800, 2400}));
    EXPECT_EQ(Values("round").size(), 2u);
    EXPECT_TRUE(Ended(window));
    EXPECT_TRUE(window.m_docRun.statusFinish);
    // Two captured rounds and three skipped ones make up the whole plan, so the run counts as
    // finished and not as aborted.
    EXPECT_EQ(window.m_docRun.currentRound, 5);
    EXPECT_EQ(m_answers->MessageTexts(),
              std::vector<std::string>{"Time-lapse is finished.\n\nFile path = " + m_folder + "late.cex"});
}

TEST_F(TimeLapseRunTest, ARequestDuringTheWaitActsWithinOneClockSecond)
{
    struct Case {
        const char* name;
        int (TevokDlg::*request)();
        bool running; // after it acted
        const char* status;
    };
    const Case cases[] = {
        {"abort", &TevokDlg::RequestAbortTimeLapse, false, "Time-lapse is aborted."},
        {"pause", &TevokDlg::RequestPauseTimeLapse, true, "Time-lapse is paused."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        m_roundClock.clear();
        TevokDlg& window = StartWindow();
        Plan(window, {{600, 3}});
        // The run waits on its own; the panel's timer counts the wait down as the clock moves.
        On("wait", [](int) {});
        Execute(window, std::string(c.name) + ".cex");
        ASSERT_TRUE(ui::test::WaitUntil([&] { return PanelStatus(window) == "0h 10m 00s to the next round"; }, kBound))
            << PanelStatus(window);
        // Half of the wait passes, so the panel must go from ten minutes to five. The request then
        // falls in the middle of the wait and not at one of its ends.
        m_clock->Advance(300 * 1000);
        ui::test::Flush(); // the timers due on the moved clock
        ASSERT_TRUE(ui::test::WaitUntil([&] { return PanelStatus(window) == "0h 05m 00s to the next round"; }, kBound))
            << PanelStatus(window);
        const std::int64_t requestedAt = win::CurrentClock()->UnixMs();
        Request(window, c.request, IDYES);
        ASSERT_TRUE(ui::test::WaitUntil([&] { return c.running ? Paused(window) : Ended(window); }, kBound));
        // Measured on the manual clock. A request that took effect only at the next round would
        // need the remaining 300 s.
        EXPECT_LE(win::CurrentClock()->UnixMs() - requestedAt, 1000);
        EXPECT_EQ(window.m_docRun.statusRunning != 0, c.running);
        EXPECT_EQ(Values("round").size(), 1u);
        EXPECT_EQ(PanelStatus(window), c.status);
        // The default is restored for the next case, and the window is stopped, in the second case
        // with its run still paused. The next case starts a window of its own.
        On("wait", {});
        Stop();
    }
}

TEST_F(TimeLapseRunTest, AnErrorInARoundAbortsTheRunAtTheRoundBoundary)
{
    struct Case {
        const char* name;
        std::function<void(TevokDlg&)> fail; // on the round worker
        std::string text;
    };
    const std::string lost = m_folder + "lost.ids";
    const Case cases[] = {
        {"camera",
         [](TevokDlg& w) {
             // The flag is set before the message is sent, so that the handler finds it.
             // SendMessage returns only when the handler is done, and the abort request can
             // therefore be read right after it.
             w.m_bCameraError = 1;
             ::SendMessage(w.m_hWnd, WM_ROUND_CAPTURE_ERROR, 0, 0);
         },
         "Camera error occurred."},
        {"microscope",
         [](TevokDlg& w) {
             w.m_bMicroscopeError = 1;
             ::SendMessage(w.m_hWnd, WM_ROUND_CAPTURE_ERROR, 0, 0);
         },
         "Microscope error occurred."},
        {"both",
         [](TevokDlg& w) {
             w.m_bCameraError = 1;
             w.m_bMicroscopeError = 1;
             ::SendMessage(w.m_hWnd, WM_ROUND_CAPTURE_ERROR, 0, 0);
         },
         "Camera and Microscope error occurred."},
        {"write error", [&](TevokDlg& w) { w.ReportWriteError(lost); }, "File write error [" + lost + "]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        m_roundClock.clear();
        TevokDlg& window = StartWindow();
        Plan(window, {{600, 5}});
        bool abortSeenInRound = false;
        On("capture", [&](int) {
            // The failure falls in the second of five rounds, so there is a completed round before
            // it and there are planned rounds after it that must not begin.
            if (Values("round").size() == 2) {
                c.fail(window);
                abortSeenInRound = window.m_docRun.statusAbort != 0;
            }
        });
        Execute(window, std::string("error-") + c.name + ".cex");
        ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
        // The request was set before the capture went on, and the round was finished.
        EXPECT_TRUE(abortSeenInRound);
        // The round in which the error occurred is still completed and counted, and no third one
        // begins.
        EXPECT_EQ(window.m_docRun.currentRound, 2);
        EXPECT_EQ(Values("round").size(), 2u);
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{c.text});
        EXPECT_EQ(PanelStatus(window), c.text);
        EXPECT_FALSE(window.m_docRun.statusFinish);
        // The action refers to this pass's window, case and flag by reference, so it is removed
        // before they go out of scope.
        On("capture", {});
        m_answers->Clear();
        Stop();
    }
}

TEST_F(TimeLapseRunTest, AWorkerThatCannotStartEndsTheRunReportedAtTheRoundBoundary)
{
    struct Case {
        const char* name;
        // Two workers can be refused: the one that captures a round and the one that waits for the
        // next. Compared by address with the routine the window is about to start.
        LPTHREAD_START_ROUTINE refused; // the worker whose start fails
        int refusedStart; // which of its starts, from 1
        std::vector<int> rounds; // the rounds begun
        // May be one less than the rounds begun: the "round" event comes before the capture worker
        // is started. A refused second round thus gives rounds 0 and 600 but only 1 captured.
        int captured;
    };
    const Case cases[] = {
        {"first round", &TevokDlg::RoundCaptureThreadProc, 1, {0}, 0},
        {"second round", &TevokDlg::RoundCaptureThreadProc, 2, {0, 600}, 1},
        {"wait after the first round", &TevokDlg::NextRoundThreadProc, 1, {0}, 1},
    };
    const std::string text = "Time-lapse is aborted: a round could not be started.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m_mutex);
            m_events.clear();
            m_roundClock.clear();
        }
        TevokDlg& window = StartWindow();
        Plan(window, {{600, 5}});
        std::atomic<int> starts{0};
        // False refuses the start. The counter goes up only for the routine of the case, as the
        // first comparison settles all other starts. For the second round, start 1 compares 1 with
        // 2 and passes, and start 2 is refused.
        window.SetRunWorkerStartHookForTest(
            [&](LPTHREAD_START_ROUTINE proc) { return proc != c.refused || ++starts != c.refusedStart; });
        const std::string cex = m_folder + "refused-" + std::to_string(&c - cases) + ".cex";
        Execute(window, "refused-" + std::to_string(&c - cases) + ".cex");
        ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
        EXPECT_EQ(Values("round"), c.rounds);
        EXPECT_EQ(window.m_docRun.currentRound, c.captured);
        EXPECT_FALSE(window.m_docRun.statusFinish);
        EXPECT_FALSE(window.m_bDeviceBusy);
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{text});
        EXPECT_EQ(PanelStatus(window), text);
        // The file lists the rounds captured before the failure.
        CExperimentDoc read;
        ASSERT_EQ(CXmlFileReader::LoadExperiment(cex, read, 1), 1);
        {
            auto lists = read.Lists();
            // The file is written even when the very first round could not start; it then lists 0
            // rounds.
            EXPECT_EQ(lists->rounds.GetSize(), c.captured);
        }
        m_answers->Clear();
        Stop();
    }
}

TEST_F(TimeLapseRunTest, AResumeWhoseWaitCannotStartEndsTheRunReported)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 5}});
    PauseAtRound(window, 600);
    Execute(window, "resumed.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Paused(window); }, kBound));
    m_answers->Clear();
    // Set only after the pause, since the wait between the first two rounds needs the same worker.
    // The clock is not moved on, so the round at 1200 is still ahead and the resume has to start a
    // wait.
    window.SetRunWorkerStartHookForTest(
        [](LPTHREAD_START_ROUTINE proc) { return proc != &TevokDlg::NextRoundThreadProc; });
    window.StartTimeLapse();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    const std::string text = "Time-lapse is aborted: a round could not be started.";
    EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{text});
    EXPECT_EQ(PanelStatus(window), text);
    EXPECT_EQ(Values("round"), (std::vector<int>{0, 600}));
    EXPECT_EQ(window.m_docRun.currentRound, 2);
    EXPECT_FALSE(window.m_docRun.statusFinish);
    EXPECT_FALSE(window.m_bDeviceBusy);
}

TEST_F(TimeLapseRunTest, WithoutARunTheRequestsPassQuietly)
{
    TevokDlg& window = StartWindow();
    // With no run there is nothing to ask about: each request returns 1 and shows no box.
    CheckCalls({
        {"pause", [&] { return window.RequestPauseTimeLapse(); }, {}, 1, {}},
        {"abort", [&] { return window.RequestAbortTimeLapse(); }, {}, 1, {}},
        {"resume", [&] { return window.ResumeTimeLapse(); }, {}, 1, {}},
    });
    EXPECT_FALSE(window.m_docRun.statusRunning);
    EXPECT_TRUE(Values("round").empty());
}

TEST_F(TimeLapseRunTest, WhileARoundIsCapturedTheDevicesAreBusyAndAnAbortWaitsForTheBoundary)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 3}});
    Gate gate;
    // Keeps the capture worker inside the first round, so that the calls below meet a run that is
    // certainly busy, however fast this machine is.
    On("capture", [&](int) { gate.Hold(); });
    Execute(window, "capturing.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return gate.Held(); }, kBound));
    CheckCalls({
        {"pause declined", [&] { return window.RequestPauseTimeLapse(); }, {IDNO}, 0, {"Pause Time-Lapse?"}},
        {"abort declined", [&] { return window.RequestAbortTimeLapse(); }, {IDNO}, 0, {"Abort Time-Lapse?"}},
        {"mode switch",
         [&] {
             // During a capture the switch is refused outright. While the run only waits, the same
             // call offers to pause instead, as the next test shows.
             window.ChangeMode(kModeSetting, 1);
             return window.GetMode();
         },
         {},
         kModeInProcess,
         {"Now Time-Lapse is busy."}},
        {"device information",
         [&] { return static_cast<int>(window.SendMessage(WM_SYSCOMMAND, kSysDeviceInfo, 0)); },
         {},
         0,
         {"Now Time-Lapse is busy."}},
        {"abort", [&] { return window.RequestAbortTimeLapse(); }, {IDYES}, 1, {"Abort Time-Lapse?"}},
    });
    // The abort was accepted in the last call, yet the run is unchanged: the request takes effect
    // only when the round in flight has ended, and that one is still held at the gate.
    EXPECT_TRUE(window.m_docRun.statusRunning);
    EXPECT_TRUE(window.m_docRun.statusBusy);
    EXPECT_TRUE(window.m_bDeviceBusy);
    m_answers->Clear();
    gate.Release();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    // The held round is completed after the release and counted; the second one never begins.
    EXPECT_EQ(window.m_docRun.currentRound, 1);
    EXPECT_EQ(PanelStatus(window), "Time-lapse is aborted.");
    // A requested abort is no error: no box.
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

TEST_F(TimeLapseRunTest, WhileWaitingTheRequestsAskAndAPauseTakesTheRunToPaused)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 3}});
    Gate gate;
    // The value is the number of seconds remaining, so 600 picks the start of the first wait. As
    // an action is registered, the clock is not moved on and the wait does not end by itself.
    On("wait", [&](int remaining) {
        if (remaining == 600)
            gate.Hold();
    });
    Execute(window, "waiting.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return gate.Held(); }, kBound));
    CheckCalls({
        {"pause declined", [&] { return window.RequestPauseTimeLapse(); }, {IDNO}, 0, {"Pause Time-Lapse?"}},
        {"abort declined", [&] { return window.RequestAbortTimeLapse(); }, {IDNO}, 0, {"Abort Time-Lapse?"}},
        {"mode switch declined",
         [&] {
             window.ChangeMode(kModeSetting, 1);
             return window.GetMode();
         },
         {IDNO},
         kModeInProcess,
         {"Pause Time-Lapse?"}},
        {"pause", [&] { return window.RequestPauseTimeLapse(); }, {IDYES}, 1, {"Pause Time-Lapse?"}},
    });
    // Only a round makes the run and the devices busy. The accepted pause is still pending here,
    // as the waiting worker has not left the hook.
    EXPECT_FALSE(window.m_docRun.statusBusy);
    EXPECT_FALSE(window.m_bDeviceBusy);
    gate.Release();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Paused(window); }, kBound));
    EXPECT_EQ(Values("round").size(), 1u);
}

TEST_F(TimeLapseRunTest, APausedRunLeavesTheModeFreelyAndAbortsAtOnce)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 3}});
    On("wait", [&](int remaining) {
        // This runs on the waiting worker, so the request is handed to the interface thread, which
        // serves it while the test waits for the pause.
        if (remaining == 600)
            Request(window, &TevokDlg::RequestPauseTimeLapse, IDYES);
    });
    Execute(window, "paused-abort.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Paused(window); }, kBound));
    On("wait", {});
    CheckCalls({
        {"mode switch",
         [&] {
             window.ChangeMode(kModeSetting, 1);
             return window.GetMode();
         },
         {},
         kModeSetting,
         {}},
        {"abort declined", [&] { return window.RequestAbortTimeLapse(); }, {IDNO}, 0, {"Abort Time-Lapse?"}},
        {"abort", [&] { return window.RequestAbortTimeLapse(); }, {IDYES}, 1, {"Abort Time-Lapse?"}},
    });
    // At once, without a round boundary.
    EXPECT_FALSE(window.m_docRun.statusRunning);
    // Checked without any waiting: a paused run has no worker to reach a boundary, so the abort
    // has done its work when the call returns.
    EXPECT_FALSE(window.m_docRun.statusPause);
    EXPECT_EQ(PanelStatus(window), "Time-lapse is aborted.");
    EXPECT_EQ(Values("round").size(), 1u);
}

TEST_F(TimeLapseRunTest, AnEndedRunTakesNoRequest)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{600, 1}});
    Execute(window, "ended.cex");
    ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
    CheckCalls({
        {"pause", [&] { return window.RequestPauseTimeLapse(); }, {}, 1, {}},
        {"abort", [&] { return window.RequestAbortTimeLapse(); }, {}, 1, {}},
        {"resume", [&] { return window.ResumeTimeLapse(); }, {}, 1, {}},
    });
    // Serves whatever the requests may have left in the queue, so that a round started by mistake
    // would show up in the count below.
    ui::test::Flush();
    EXPECT_EQ(Values("round").size(), 1u);
    EXPECT_TRUE(window.m_docRun.statusFinish);
}

TEST_F(TimeLapseRunTest, AStreamRoundEndsHalfASecondAfterItsStreamOnTheTimer)
{
    TevokDlg& window = StartWindow();
    Plan(window, {{60, 2}});
    {
        auto lists = window.m_docRun.Lists();
        // A stream time of 10 s inside the interval of 60 s is what turns the plan into a stream
        // plan; the assertion after it makes sure that the test does not quietly run ordinary
        // rounds.
        lists->timeLapseSettings[0].streamTime = 10;
        ASSERT_TRUE(CExperimentDoc::IsStreamPlan(*lists));
    }
    Execute(window, "stream.cex");
    // Nothing sleeps while the end timer runs: the clock is moved on here and the timer served.
    bool ended = false;
    // The bound is 2000 steps of 100 ms, 200 s of clock. The plan needs little more than 70: the
    // second round begins at 60 and streams for 10.
    for (int step = 0; step < 2000 && !ended; ++step) {
        m_clock->Advance(100);
        // The manual clock's timers come due when the queue is served.
        tevok::test::DispatchQueued();
        // The short real wait in each step gives the workers time to react before the clock moves
        // on again.
        ended = ui::test::WaitUntil([&] { return Ended(window); }, std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(Values("round"), (std::vector<int>{0, 60}));
    EXPECT_TRUE(window.m_docRun.statusFinish);
    EXPECT_EQ(window.m_docRun.currentRound, 2);
}

} // namespace
} // namespace mainwndtest
