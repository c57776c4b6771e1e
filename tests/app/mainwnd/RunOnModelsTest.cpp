// A time-lapse run of the main window with both servers on the controller models (the camera model
// behind its driver): a device that goes bad in the middle of the run ends it at the round's end,
// with the round's files written and no box from a worker.
#include "MainWindowSupport.h"

#include "IdleDrivenClock.h"

#include "AcquisitionTestSupport.h"
#include "CameraModelOnBus.h"

#include "ConfirmationDlg.h"
#include "InProcessPanelDlg.h"
#include "LogFile.h"
#include "OutsideTools.h"
#include "PanelHost.h"

#include "model/XmlFileReader.h"
#include "res/InProcessResourceIds.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace mainwndtest;

namespace {

namespace fs = std::filesystem;

// A bound for a hang only: the clock moves while the process is idle, rarely on a loaded machine.
constexpr auto kBound = std::chrono::seconds(240);

// Answers as the test's answerer does and notes the thread of every message box.
class ThreadNotingDialogs : public ui::DialogService {
public:
    explicit ThreadNotingDialogs(ui::TestAnswerer& answers) : m_answers(answers) { }
    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_threads.push_back(std::this_thread::get_id());
        }
        return m_answers.MessageBox(owner, text, caption, type);
    }
    bool FileDialog(HWND owner, ui::FileDialogRequest& request) override
    {
        return m_answers.FileDialog(owner, request);
    }
    bool FolderDialog(HWND owner, std::string& folder) override { return m_answers.FolderDialog(owner, folder); }
    bool ColorDialog(HWND owner, COLORREF& color) override { return m_answers.ColorDialog(owner, color); }
    bool FontDialog(HWND owner, ui::FontChoice& font) override { return m_answers.FontDialog(owner, font); }
    bool PrintDialog(HWND owner, ui::PrintChoice& print) override { return m_answers.PrintDialog(owner, print); }
    bool ShowFolder(HWND owner, const std::string& folder) override { return m_answers.ShowFolder(owner, folder); }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    ui::TestAnswerer& m_answers;
    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

struct FaultCase {
    const char* name;
    std::function<void(camera::CameraControllerModel&, hw::MicroscopeModel&)> fail;
    const char* text;
};

class RunOnModelsTest : public MainWindowTest, public testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        static const bool logOpen = [] {
            g_appLog.Open("TevokApp.txt");
            return true;
        }();
        (void)logOpen;
        m_mic = std::make_unique<acqtest::PluggedModel>();
        m_camera = std::make_unique<CameraOnBus>(ModelFrames::kCaptureSetting);
        // The camera reads out a frame per 40 ms of the clock, so a started stream leaves the
        // process idle between frames and the clock moves on.
        m_camera->model->SetFramePeriod(40);
        // The stand reads its covers as "<chamber>,<filter>", 1 where a cover is open.
        m_mic->model->AddCommand("IFK", [this](hw::ControllerState&, const hw::ControllerCommand&) {
            const int open = m_openCover.load();
            return hw::ControllerAnswer::Data(open == 1 ? "1,0" : open == 2 ? "0,1" : "0,0");
        });
        m_dialogs = std::make_shared<ThreadNotingDialogs>(*m_answers);
        m_previousDialogs = ui::InstallDialogService(m_dialogs);
        static int serial = 0;
        m_folder =
            testing::TempDir() + "run-on-models-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + "/";
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        Stop();
        ui::InstallDialogService(m_previousDialogs);
        m_camera.reset();
        m_mic.reset();
        MainWindowTest::TearDown();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // A point at (x, 2000) and Z 300 with one channel at the model's frame size, its planes at `planes`.
    static CPointInfo ModelPoint(int x, std::initializer_list<int> planes, int dish = 0)
    {
        CPointInfo point;
        point.pointExec = 1;
        point.pointX = x;
        point.pointY = 2000;
        point.pointZ = 300;
        point.pointDish = dish;
        CObCondition condition;
        condition.objective = 1;
        condition.filter = 2;
        condition.expTime = 19;
        condition.resolution = 3; // 640 x 480, the model's frames
        condition.pointZ = 300;
        for (int z : planes)
            condition.zStack.Add(CZStackEntry(z));
        point.conditions.Add(condition);
        return point;
    }

    // The run's points and one block of `rounds` rounds a minute apart (streams of `streamTime` s).
    static void SetPlan(TevokDlg& window, std::initializer_list<CPointInfo> points, int rounds, int streamTime = 0)
    {
        auto lists = window.m_docRun.Lists();
        lists->points.RemoveAll();
        lists->timeLapseSettings.RemoveAll();
        for (const CPointInfo& point : points)
            lists->points.Add(point);
        CTimeLapseSetting block;
        block.interval = 60;
        block.rounds = rounds;
        block.streamTime = streamTime;
        lists->timeLapseSettings.Add(block);
    }

    // Two points of one plane at the model's frame size, and three rounds a minute apart.
    static void Plan(TevokDlg& window) { SetPlan(window, {ModelPoint(1000, {300}), ModelPoint(2000, {300})}, 3); }

    void Execute(TevokDlg& window, const std::string& name) { ExecuteTimeLapse(window, m_folder + name); }

    static std::string PanelStatus(TevokDlg& window)
    {
        CString text;
        window.GetInProcessPanel()->GetDlgItemText(IDC_PROC_STATUS, text);
        return text.c_str();
    }

    // Device waits and the wait between rounds cost nothing, and a time-out runs out only when no
    // thread has work left, however loaded the machine.
    win::ScopedClock m_scopedClock{std::make_shared<tevok::test::IdleDrivenClock>()};
    std::unique_ptr<acqtest::PluggedModel> m_mic;
    std::unique_ptr<CameraOnBus> m_camera;
    std::shared_ptr<ThreadNotingDialogs> m_dialogs;
    std::shared_ptr<ui::DialogService> m_previousDialogs;
    std::string m_folder;
    std::atomic<int> m_openCover{0}; // 1 the chamber cover, 2 the filter cover
};

TEST_F(RunOnModelsTest, AnOpenCoverRefusesTheStart)
{
    TevokDlg& window = Start({1});
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0) << "the wrappers are not on the models";
    window.m_microscope.m_state.temperatureStable = 1;
    Plan(window);
    const std::pair<int, const char*> cases[] = {{1, "Chamber cover is opened."}, {2, "Filter cover is opened."}};
    for (const auto& [cover, text] : cases) {
        SCOPED_TRACE(text);
        m_openCover = cover;
        m_answers->Clear();
        window.StartTimeLapse();
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{text});
        EXPECT_FALSE(window.m_docRun.statusRunning);
    }
}

TEST_P(RunOnModelsTest, ADeviceFailingInTheSecondRoundEndsTheRunAtItsBoundaryWithItsFilesWritten)
{
    const FaultCase& c = GetParam();
    TevokDlg& window = Start({1});
    ASSERT_TRUE(window.IsCameraConnected());
    ASSERT_TRUE(window.IsMicroscopeConnected());
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0) << "the wrappers are not on the models";
    window.m_microscope.m_state.temperatureStable = 1;
    Plan(window);
    std::mutex mutex;
    std::vector<int> rounds;
    window.SetRunHookForTest([&](const char* event, int value) {
        if (std::string(event) != "round")
            return;
        std::lock_guard lock(mutex);
        rounds.push_back(value);
        // The device goes bad as the second round begins.
        if (rounds.size() == 2)
            c.fail(*m_camera->model, *m_mic->model);
    });
    const std::string cex = m_folder + c.name + ".cex";
    Execute(window, std::string(c.name) + ".cex");
    ASSERT_TRUE(
        ui::test::WaitUntil([&] { return !window.m_docRun.statusRunning && !window.m_docRun.statusBusy; }, kBound));

    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(rounds, (std::vector<int>{0, 60}));
    }
    EXPECT_EQ(window.m_docRun.currentRound, 2);
    EXPECT_FALSE(window.m_docRun.statusFinish);
    EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{c.text});
    for (std::thread::id shownOn : m_dialogs->Threads())
        EXPECT_EQ(shownOn, std::this_thread::get_id()) << "a box came from a worker";
    EXPECT_EQ(PanelStatus(window), c.text);

    // Both rounds are listed, the rest of the second after its failing first point not executed,
    // and every plane is in its set.
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    EXPECT_EQ(std::system(("xmllint --noout --nonet '" + cex + "' >/dev/null 2>&1").c_str()), 0);
    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(cex, read, 1), 1);
    read.info.filePath = cex;
    auto lists = read.Lists();
    ASSERT_EQ(lists->rounds.GetSize(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(lists->rounds[0].points[p].pointExec, 1);
        if (p > 0) {
            EXPECT_EQ(lists->rounds[1].points[p].pointExec, 0);
        }
        std::string ids;
        ASSERT_TRUE(read.ResolveStoredName(lists->rounds[1].points[p].images[0].GetIdsFileName(), ids));
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(ids)), 2LL * 640 * 480 * 2) << ids;
    }
}

TEST_F(RunOnModelsTest, EachPlaneOfAStackIsTakenAtItsOwnZAndRecordsItsOwnSaturation)
{
    // The Z the stand holds at each capture trigger ("cFM11").
    std::mutex mutex;
    std::vector<LONG> triggered;
    m_mic->model->AddCommand("FM1", [&](hw::ControllerState& s, const hw::ControllerCommand& c) {
        s.values["FM2"] = c.args;
        if (c.args == "1") {
            std::lock_guard lock(mutex);
            triggered.push_back(s.z);
        }
        return hw::ControllerAnswer{};
    });
    TevokDlg& window = Start({1});
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0) << "the wrappers are not on the models";
    window.m_microscope.m_state.temperatureStable = 1;
    // One point at Z 300 whose stack lies below it, in one round.
    SetPlan(window, {ModelPoint(1000, {100, 140, 180})}, 1);
    {
        std::lock_guard lock(mutex);
        triggered.clear();
    }
    // The scene is too bright at the middle plane only.
    m_camera->model->SetSaturatedWhile([this] { return m_mic->model->State().z == 140; });
    Execute(window, "planes.cex");
    ASSERT_TRUE(
        ui::test::WaitUntil([&] { return !window.m_docRun.statusRunning && !window.m_docRun.statusBusy; }, kBound));
    EXPECT_TRUE(window.m_docRun.statusFinish);
    EXPECT_EQ(m_answers->MessageTexts(),
              std::vector<std::string>{"Time-lapse is finished.\n\nFile path = " + m_folder + "planes.cex"});
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(triggered, (std::vector<LONG>{100, 140, 180}));
    }

    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(m_folder + "planes.cex", read, 1), 1);
    auto lists = read.Lists();
    ASSERT_EQ(lists->rounds.GetSize(), 1);
    const CRoundImage& image = lists->rounds[0].points[0].images[0];
    EXPECT_EQ(image.saturation, 1);
    ASSERT_EQ(image.condition.zStack.GetSize(), 3);
    const int saturated[] = {0, 1, 0};
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(image.condition.zStack[z].saturation, saturated[z]) << "plane " << z + 1;
}

TEST_F(RunOnModelsTest, AStreamOnTheFourWellDishIsRecordedInItsPointsWell)
{
    // The stand holds the four-well dish, at well 1 after start-up.
    {
        hw::ControllerState state = m_mic->model->State();
        state.values["RAA"] = "0,0";
        m_mic->model->SetState(state);
    }
    // A stream runs without the information line the triggered frames carry.
    {
        camera::FrameSettings frames = m_camera->model->Frames();
        frames.informationLine = false;
        m_camera->model->SetFrameSettings(frames);
    }
    TevokDlg& window = Start({1});
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0) << "the wrappers are not on the models";
    ASSERT_TRUE(window.m_microscope.IsDishTypeFourReam());
    window.m_microscope.m_state.temperatureStable = 1;
    ASSERT_EQ(m_mic->model->State().dish, 1);
    // One point in well 3, one channel, two streams of a second a minute apart.
    SetPlan(window, {ModelPoint(1000, {300}, 3)}, 2, 1);
    {
        auto lists = window.m_docRun.Lists();
        ASSERT_TRUE(CExperimentDoc::IsStreamPlan(*lists));
    }
    // The well the stand holds as each stream begins.
    std::mutex mutex;
    std::vector<int> wells;
    window.SetRunHookForTest([&](const char* event, int) {
        if (std::string(event) != "capture")
            return;
        const int well = m_mic->model->State().dish;
        std::lock_guard lock(mutex);
        wells.push_back(well);
    });
    const std::string cex = m_folder + "well.cex";
    Execute(window, "well.cex");
    ASSERT_TRUE(
        ui::test::WaitUntil([&] { return !window.m_docRun.statusRunning && !window.m_docRun.statusBusy; }, kBound));
    EXPECT_TRUE(window.m_docRun.statusFinish);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(wells, (std::vector<int>{3, 3}));
    }

    CExperimentDoc read;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(cex, read, 1), 1);
    auto lists = read.Lists();
    ASSERT_GT(lists->rounds.GetSize(), 0) << "no frame was recorded";
    for (int r = 0; r < lists->rounds.GetSize(); ++r)
        EXPECT_EQ(lists->rounds[r].points[0].pointDish, 3) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RunOnModelsTest,
    testing::Values(FaultCase{"no_frame",
                              [](camera::CameraControllerModel& cam, hw::MicroscopeModel&) {
                                  cam.FailFramesFrom(1, camera::CameraControllerModel::FrameFault::kMissing);
                              },
                              "Camera error occurred."},
                    FaultCase{"short_frames",
                              [](camera::CameraControllerModel& cam, hw::MicroscopeModel&) {
                                  cam.FailFramesFrom(1, camera::CameraControllerModel::FrameFault::kShort);
                              },
                              "Camera error occurred."},
                    FaultCase{"silent_microscope",
                              [](camera::CameraControllerModel&, hw::MicroscopeModel& mic) { mic.FallSilentAfter(0); },
                              "Microscope error occurred."}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
