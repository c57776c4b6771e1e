// A time-lapse run of the main window on the simulated devices and an idle-driven clock while the user
// works elsewhere in the window: the acquired view asked for the running experiment.
#include "MainWindowSupport.h"
#include "IdleDrivenClock.h"

#include "CellNamePaneDlg.h"
#include "ConfirmationDlg.h"
#include "InProcessPanelDlg.h"
#include "LiveDlg.h"
#include "NameEditorDlg.h"
#include "PanelHost.h"

#include "model/XmlFileReader.h"
#include "res/InProcessResourceIds.h"
#include "res/SetPanelResourceIds.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

constexpr auto kBound = std::chrono::seconds(240);

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of the first header line that starts with `key` (tab-separated), empty when none.
std::string HeaderLine(const std::string& header, const std::string& key)
{
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return {};
}

// The rounds an image-set header declares: the last of its sizes.
int HeaderRounds(const std::string& icsPath)
{
    const std::string sizes = HeaderLine(ReadText(icsPath), "layout\tsizes\t");
    const std::size_t last = sizes.find_last_of('\t');
    return sizes.empty() ? -1 : std::atoi(sizes.c_str() + (last == std::string::npos ? 0 : last + 1));
}

class RunAndOtherViewsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        static int serial = 0;
        m_folder =
            testing::TempDir() + "run-other-views-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "/";
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    TevokDlg& StartWindow()
    {
        // The head that takes snapshots.
        TevokDlg& window = Start({1}, [](const std::string&) {
            WritePrivateProfileString("SIMULATION", "Model", "7", win::StationSettingsFile().c_str());
        });
        window.m_microscope.m_state.temperatureStable = 1;
        // A run has the camera to itself: the live observation start-up began is ended.
        if (LiveDlg* live = window.GetLivePanel()) {
            live->ShowWindow(SW_HIDE);
            live->StopLive();
        }
        window.SetRunHookForTest([this](const char* event, int value) { OnHook(event, value); });
        return window;
    }

    // One executed point of one phase-contrast plane, one block of `rounds` rounds `interval` s apart.
    static void Plan(TevokDlg& window, int rounds, int interval)
    {
        auto lists = window.m_docRun.Lists();
        lists->points.RemoveAll();
        lists->timeLapseSettings.RemoveAll();
        CPointInfo point;
        point.pointExec = 1;
        point.pointX = 1000;
        point.pointY = 2000;
        point.pointZ = 300;
        CObCondition condition;
        condition.objective = 1;
        condition.filter = 1;
        condition.expTime = 19;
        condition.pointZ = 300;
        condition.zStack.Add(CZStackEntry(300));
        point.AddCondition(condition, TransformParam(), TransformParam());
        lists->points.Add(point);
        CTimeLapseSetting block;
        block.interval = interval;
        block.rounds = rounds;
        lists->timeLapseSettings.Add(block);
    }

    // Execute Timelapse answered OK in the confirmation window, with `name` in the save dialog.
    void Execute(TevokDlg& window, const std::string& name)
    {
        panelstest::ActInModalLoop([&window] {
            if (ConfirmationDlg* confirmation = window.GetRunConfirmation())
                confirmation->EndDialog(IDOK);
        });
        ui::TestAnswerer::Answer file;
        file.accept = true;
        file.path = m_folder + name;
        m_answers->Script(file);
        window.StartTimeLapse();
    }

    void OnHook(const char* event, int value)
    {
        std::function<void(int)> action;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_actions.find(event);
            if (it != m_actions.end())
                action = it->second;
        }
        if (action)
            action(value);
    }
    void On(const std::string& event, std::function<void(int)> action)
    {
        std::lock_guard lock(m_mutex);
        m_actions[event] = std::move(action);
    }

    static bool Ended(TevokDlg& window) { return !window.m_docRun.statusRunning && !window.m_docRun.statusBusy; }
    static bool Paused(TevokDlg& window)
    {
        return window.m_docRun.statusRunning && window.m_docRun.statusPause && !window.m_docRun.statusBusy &&
            !window.m_bDeviceBusy;
    }
    static int Rounds(CExperimentDoc& doc)
    {
        auto lists = doc.Lists();
        return lists->rounds.GetSize();
    }
    // The header of the run's first image set.
    static std::string FirstSetHeader(TevokDlg& window)
    {
        std::string name;
        {
            auto lists = window.m_docRun.Lists();
            if (lists->rounds.GetSize() == 0 || lists->rounds[0].points.GetSize() == 0 ||
                lists->rounds[0].points[0].images.GetSize() == 0)
                return {};
            name = lists->rounds[0].points[0].images[0].filename;
        }
        std::string path;
        EXPECT_TRUE(window.m_docRun.ResolveStoredName(name + ".ics", path));
        return path;
    }

    // Device waits and the waits between rounds cost nothing, and a time-out runs out only when no
    // thread has work left, however loaded the machine.
    win::ScopedClock m_scopedClock{std::make_shared<tevok::test::IdleDrivenClock>()};
    std::string m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::function<void(int)>> m_actions;
};

TEST_F(RunAndOtherViewsTest, TheRunningExperimentIsNotOpenedInTheAcquiredViewAndKeepsEveryRound)
{
    struct Case {
        const char* name;
        bool header; // the image set's header is chosen instead of the experiment file
    };
    for (const Case& c : {Case{"experiment", false}, Case{"header", true}}) {
        SCOPED_TRACE(c.name);
        m_actions.clear();
        TevokDlg& window = StartWindow();
        // Far longer than the pause lasts on the clock: no round is skipped at the resume.
        Plan(window, 3, 600);
        // Paused in the wait after the first round.
        bool pauseAsked = false;
        On("wait", [&](int) {
            if (pauseAsked)
                return;
            pauseAsked = true;
            win::RunOnWindowThread(window.m_hWnd, [&] {
                m_answers->ScriptButton(IDYES);
                window.RequestPauseTimeLapse();
            });
        });
        const std::string cex = m_folder + c.name + ".cex";
        Execute(window, std::string(c.name) + ".cex");
        ASSERT_TRUE(ui::test::WaitUntil([&] { return Paused(window); }, kBound));
        On("wait", {});
        ASSERT_EQ(Rounds(window.m_docRun), 1);
        const std::string ics = FirstSetHeader(window);
        ASSERT_EQ(HeaderRounds(ics), 1);

        // The open button of the acquired view, as the user reaches it while the run is paused.
        window.ChangeMode(kModeAcquired, 1);
        ASSERT_EQ(window.GetMode(), kModeAcquired);
        m_answers->Clear();
        ui::TestAnswerer::Answer file;
        file.accept = true;
        file.path = c.header ? ics : cex;
        m_answers->Script(file);
        window.SendMessage(WM_COMMAND, IDC_OPEN, 0);
        EXPECT_EQ(m_answers->MessageTexts(),
                  std::vector<std::string>{"This file is opened in 'Time-lapse images <in process>' window."});
        EXPECT_EQ(Rounds(window.m_docAcquired), 0);

        // Resumed: the two remaining rounds are captured and the run finishes.
        m_answers->Clear();
        window.StartTimeLapse();
        ASSERT_TRUE(ui::test::WaitUntil([&] { return Ended(window); }, kBound));
        EXPECT_TRUE(window.m_docRun.statusFinish);
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"Time-lapse is finished.\n\nFile path = " + cex});
        ASSERT_EQ(Rounds(window.m_docRun), 3);

        // Leaving the acquired view: the program closes.
        m_answers->Clear();
        m_answers->ScriptButton(IDYES);
        EXPECT_TRUE(window.RequestClose());
        CExperimentDoc read;
        ASSERT_EQ(CXmlFileReader::LoadExperiment(cex, read, 1), 1);
        EXPECT_EQ(Rounds(read), 3) << "rounds the run listed are gone";
        EXPECT_EQ(HeaderRounds(ics), 3);
        Stop();
    }
}

} // namespace
} // namespace mainwndtest
