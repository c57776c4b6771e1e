// A time-lapse run of the main window on the simulated devices and an idle-driven clock while the user
// works elsewhere in the window: the acquired view asked for the running experiment, and the names
// of the experiment edited in the in-process panel while the round worker writes its files.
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
    void Execute(TevokDlg& window, const std::string& name) { ExecuteTimeLapse(window, m_folder + name); }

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

// The names of one edit carry its number, so that a file written with names of two edits shows.
std::string EditedName(const char* kind, int edit)
{
    // Lengths vary from edit to edit: each assignment gets a new buffer.
    return std::string(kind) + " " + std::to_string(edit) + " " +
        std::string(static_cast<std::size_t>(16 + edit % 40), 'x');
}

int EditOf(const std::string& name)
{
    std::istringstream words(name);
    std::string kind;
    int edit = -1;
    words >> kind >> edit;
    return edit;
}

TEST_F(RunAndOtherViewsTest, NamesEditedInTheInProcessPanelWhileRoundsAreWrittenReachTheFilesWhole)
{
    TevokDlg& window = StartWindow();
    Plan(window, 6, 60);
    // The single dish divided: the pane shows the quadrant names.
    window.m_docRun.dividedDish.enabled = 1;
    std::vector<std::string> torn;
    std::string ics;
    auto checkFiles = [&](const char* when) {
        const std::string cex = window.m_docRun.info.filePath;
        CExperimentDoc read;
        if (CXmlFileReader::LoadExperiment(cex, read, 1) == 1) {
            const int edit = EditOf(read.info.experiment);
            if (EditOf(read.info.cell) != edit || EditOf(read.info.experimenter) != edit)
                torn.push_back(std::string(when) + ": names in " + cex);
            for (int q = 1; q < 4; ++q)
                if (EditOf(read.dividedDish.name[q]) != EditOf(read.dividedDish.name[0]))
                    torn.push_back(std::string(when) + ": quadrants in " + cex);
        }
        if (ics.empty())
            ics = FirstSetHeader(window);
        if (!ics.empty()) {
            const std::string header = ReadText(ics);
            const int edit = EditOf(HeaderLine(header, "history\texperiment-name\t"));
            if (EditOf(HeaderLine(header, "history\tcell-name\t")) != edit ||
                EditOf(HeaderLine(header, "history\texperimenter-name\t")) != edit)
                torn.push_back(std::string(when) + ": names in " + ics);
        }
    };
    // Between rounds the worker has written its files: on the interface thread, as the round starts.
    On("round", [&](int) { checkFiles("before a round"); });
    Execute(window, "names.cex");

    InProcessPanelDlg* panel = window.GetInProcessPanel();
    ASSERT_NE(panel, nullptr);
    CellNamePaneDlg* pane = panel->NamesPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->m_pDocument, &window.m_docRun);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROC_TAB_CELL_NAME, BN_CLICKED),
                       reinterpret_cast<LPARAM>(panel->GetDlgItem(IDC_PROC_TAB_CELL_NAME)->m_hWnd));
    ASSERT_TRUE(pane->IsWindowVisible());
    ASSERT_TRUE(pane->QuadrantList().IsWindowVisible());

    // The editor of a list, opened as a click on its first row does, its names typed and changed.
    // The act waits in the queue until the editor is up: the click comes after it.
    std::function<void()> act;
    int actsBeforeTheEditor = 0;
    std::vector<std::pair<int, std::string>> typed;
    act = [&] {
        auto* editor = dynamic_cast<NameEditorDlg*>(CWnd::GetActiveWindow());
        if (!editor) {
            if (++actsBeforeTheEditor < 10000)
                panelstest::ActInModalLoop(act);
            return;
        }
        for (const auto& [id, name] : typed)
            editor->SetDlgItemText(id, name.c_str());
        editor->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANGE, BN_CLICKED),
                            reinterpret_cast<LPARAM>(editor->GetDlgItem(IDC_CHANGE)->m_hWnd));
    };
    auto edit = [&](CCellListCtrl& list, std::vector<std::pair<int, std::string>> names) {
        typed = std::move(names);
        actsBeforeTheEditor = 0;
        panelstest::ActInModalLoop(act);
        CRect row;
        list.GetSubItemRect(0, 1, LVIR_BOUNDS, row);
        ui::test::Click(list.m_hWnd, row.CenterPoint());
        ui::test::Flush();
    };
    // Edits while a round is captured; between them the clock moves, which it does only while this
    // thread sleeps too.
    int edits = 0;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!Ended(window) && std::chrono::steady_clock::now() < deadline) {
        if (window.m_docRun.statusBusy) {
            ++edits;
            edit(pane->NamesList(),
                 {{IDC_SAMPLE_NAME, EditedName("sample", edits)},
                  {IDC_CELL_NAME, EditedName("cell", edits)},
                  {IDC_USER_NAME, EditedName("user", edits)}});
            std::vector<std::pair<int, std::string>> quadrants;
            for (int q = 0; q < 4; ++q)
                quadrants.emplace_back(IDC_QUADRANT_NAME_FIRST + q, EditedName("quadrant", edits));
            edit(pane->QuadrantList(), quadrants);
            ASSERT_EQ(window.m_docRun.info.cell, EditedName("cell", edits)) << "the editor did not change the names";
            ASSERT_EQ(window.m_docRun.dividedDish.name[3], EditedName("quadrant", edits));
        }
        const std::uint64_t before = win::CurrentClock()->NowMs();
        ui::test::WaitUntil([&] { return Ended(window) || win::CurrentClock()->NowMs() != before; }, kBound);
    }
    ASSERT_TRUE(Ended(window));
    EXPECT_TRUE(window.m_docRun.statusFinish);
    EXPECT_EQ(Rounds(window.m_docRun), 6);
    EXPECT_GT(edits, 0);
    checkFiles("after the run");
    EXPECT_EQ(torn, std::vector<std::string>{});
}

} // namespace
} // namespace mainwndtest
