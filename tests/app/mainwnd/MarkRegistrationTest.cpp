// The mark registration bar of mode 4: its texts and ranges, the start that enters it, the
// registration of the four wells on the simulated station and, with both servers on the
// controller models, what reaches the microscope per well and how each failing step ends it.
#include "MainWindowSupport.h"

#include "AcquisitionTestSupport.h"
#include "LiveDlg.h"
#include "MarkRegistrationBar.h"

#include "camera/CameraControllerModel.h"
#include "hardware/FocusLink.h"
#include "kernel/KernelHost.h"
#include "kernel/UsbBus.h"
#include "ui/WindowPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace mainwndtest;

namespace {

// Checks the mark registration from its text and range functions up to full runs. MarkBarTest
// drives the bar on the simulated station; MarkOnModelsTest plugs in a microscope and a camera
// model joined by a focus link, so that it can inject faults and read what reached the controller.
// A run starts the window, waits until the bar is ready, clicks, then waits with messages being
// handled until the bar stops running. Handling them is required because the registration works on
// its own thread and its window calls wait for the test's thread.
TEST(MarkStatus, TextsAndRanges)
{
    // In a and b, -1 means no value, and the text shortens accordingly: code 5 with 3 and 17 shows
    // well and z, with 2 alone the well, and with neither the finished text.
    struct Case {
        int code, a, b;
        const char* text;
    };
    // zSteps 201 (AF_RANGE_WIDE 1000, AF_PITCH_WIDE 10), seekSteps 3 (ADJUST_STEPS 1).
    const Case cases[] = {
        {0, -1, -1, "Set the mark to the center of the screen."},
        {1, -1, -1, "Marker seeking..."},
        {2, -1, -1, "Select the image where the marker is clearly."},
        {3, -1, -1, "Moving reference mark position..."},
        {4, -1, -1, "Return to the Live observation mode..."},
        {5, -1, -1, "Mark registration finished."},
        {5, 2, -1, "Mark registration... (well : 2 / 4)"},
        {5, 3, 17, "Mark registration... (well : 3 / 4, z : 17 / 201)"},
        {6, -1, -1, "Marker seek finished."},
        {6, 2, -1, "Marker seeking... (z : 2 / 3)"},
        {6, 3, 9, "Marker seeking... (z : 3 / 3, image : 9 / 9)"},
        {7, 1, -1, "Moving dish... (well : 1)"},
        {8, -1, -1, "Error occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MarkStatusText(c.code, c.a, c.b, 201, 3), c.text);
    }

    // Returning wins over the rest and gives 4; otherwise a bar that is not ready gives 3; a ready
    // one goes by the mode, 0 giving code 0 and 1 giving code 2.
    struct Auto {
        bool returning, ready;
        int mode, code;
    };
    for (const Auto& a : {Auto{true, true, 0, 4}, Auto{true, false, 1, 4}, Auto{false, false, 0, 3},
                          Auto{false, false, 1, 3}, Auto{false, true, 0, 0}, Auto{false, true, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << a.returning << a.ready << a.mode);
        EXPECT_EQ(AutoMarkStatusCode(a.returning, a.ready, a.mode), a.code);
    }

    // 812 is 4 wells x (201 + 2), with 201 = 2 x (1000 / 10) + 1 z steps. With 25 and 10 the
    // quotient is cut to 2 before it is doubled, so there are 5 steps and 4 x (5 + 2) = 28;
    // doubling first would give 6 steps and 32.
    EXPECT_EQ(MarkRegistrationProgressRange(1000, 10), 812);
    EXPECT_EQ(MarkRegistrationProgressRange(25, 10), 28) << "the steps' count is the whole quotient";
    // Nine images per seek step and 2 x n + 1 steps: 9 x 1, 9 x 3 and 9 x 5.
    EXPECT_EQ(MarkerSeekProgressRange(0), 9);
    EXPECT_EQ(MarkerSeekProgressRange(1), 27);
    EXPECT_EQ(MarkerSeekProgressRange(2), 45);
}

const Station kMarkStation{1, 0, 0, 1, 1}; // four-well dish, AF_MODE and MARK_WINDOW on

// Shared steps for the bar on the simulation. StartReady uses EXPECT because ASSERT needs a
// function that returns void, so after a failed check it still carries on and returns the bar.
class MarkBarTest : public MainWindowTest {
protected:
    MarkRegistrationBar& StartReady(const Station& station = kMarkStation)
    {
        TevokDlg& window = Start(station);
        EXPECT_EQ(window.GetMode(), kModeMarkRegistration);
        MarkRegistrationBar* bar = window.GetMarkBar();
        EXPECT_NE(bar, nullptr);
        EXPECT_TRUE(ui::test::WaitUntil([&] { return bar->IsReady() != FALSE; }));
        return *bar;
    }
    static void Click(MarkRegistrationBar& bar, UINT id) { bar.Button(id).SendMessage(BM_CLICK, 0, 0); }
    // True means that the run ended within 60 seconds, not that it succeeded; IsDone tells that. A
    // click that starts nothing also gives true at once.
    static bool Register(MarkRegistrationBar& bar)
    {
        Click(bar, MarkRegistrationBar::IDC_MARK_REGISTRATION);
        return ui::test::WaitUntil([&] { return !bar.IsRunning(); }, std::chrono::seconds(60));
    }
};

TEST_F(MarkBarTest, FourWellDishWithMarkRegistrationStartsInModeFour)
{
    TevokDlg& window = Start(kMarkStation);
    ASSERT_EQ(window.GetMode(), kModeMarkRegistration);
    for (int radio = kModeLive; radio <= kModeAcquired; ++radio) {
        SCOPED_TRACE(radio);
        EXPECT_FALSE(Enabled(window.ModeButton(radio)));
    }
    MarkRegistrationBar* bar = window.GetMarkBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_FALSE(bar->Progress().IsWindowVisible());
    EXPECT_TRUE(bar->Button(MarkRegistrationBar::IDC_CANCEL_MARK).IsWindowVisible());
    EXPECT_FALSE(bar->Button(MarkRegistrationBar::IDC_EXIT_SEEK).IsWindowVisible());
    ASSERT_TRUE(ui::test::WaitUntil([&] { return bar->IsReady() != FALSE; }));
    EXPECT_EQ(bar->GetStatusText(), "Set the mark to the center of the screen.");
    // Not registered yet: the setting mode asks to register first.
    EXPECT_FALSE(window.IsMarkRegistrationDone());

    const std::string folder = std::string(MARKBAR_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ui::SaveWindowPng(window.m_hWnd, folder + "/mark_registration_mode.png"));
}

TEST_F(MarkBarTest, FourWellsRegisterOnTheSimulatedStation)
{
    g_settings.Change([](AppSettings& s) {
        // Small figures keep the run short and give the total of 28 worked out in the range test,
        // which the progress bar must reach at the end.
        s.AF_RANGE_WIDE = 25;
        s.AF_PITCH_WIDE = 10;
    });
    MarkRegistrationBar& bar = StartReady();
    TevokDlg& window = *m_window;
    // Set after the start, so that the click meets an unstable temperature and asks the question
    // that the scripted IDYES answers.
    window.m_microscope.m_state.temperatureStable = 0;
    m_answers->ScriptButton(IDYES);
    ASSERT_TRUE(Register(bar));
    ui::test::Flush();

    ASSERT_FALSE(m_answers->MessageTexts().empty());
    EXPECT_EQ(m_answers->MessageTexts()[0], "Temperature is not stable yet. Would you like to mark registration ?");
    EXPECT_EQ(m_answers->MessageTexts().size(), 1u) << "no error box";
    EXPECT_TRUE(bar.IsDone());
    EXPECT_TRUE(window.IsMarkRegistrationDone());
    EXPECT_EQ(bar.Progress().GetPos(), 28) << "every well's steps counted";
    EXPECT_EQ(bar.GetStatusText(), "Return to the Live observation mode...");
    EXPECT_TRUE(bar.IsReturning());
    EXPECT_EQ(window.m_microscope.m_state.well.load(), 1) << "after well 4 the dish is back at well 1";
    EXPECT_EQ(window.m_bDeviceBusy.load(), 0);
    for (UINT id : {MarkRegistrationBar::IDC_MARKER_SEEK, MarkRegistrationBar::IDC_MARK_REGISTRATION,
                    MarkRegistrationBar::IDC_CANCEL_MARK}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Enabled(bar.Button(id)));
    }
    EXPECT_EQ(window.GetMode(), kModeLive) << "the registration returns to live observation";
}

TEST_F(MarkBarTest, AnsweringNoToTheTemperatureQuestionStartsNothing)
{
    MarkRegistrationBar& bar = StartReady();
    m_window->m_microscope.m_state.temperatureStable = 0;
    m_answers->ScriptButton(IDNO);
    Click(bar, MarkRegistrationBar::IDC_MARK_REGISTRATION);
    ui::test::Flush();
    EXPECT_FALSE(bar.IsRunning());
    EXPECT_FALSE(bar.Progress().IsWindowVisible());
    EXPECT_EQ(bar.GetStatusText(), "Set the mark to the center of the screen.");
}

TEST_F(MarkBarTest, CloseIsRefusedWhileTheRegistrationRuns)
{
    MarkRegistrationBar& bar = StartReady();
    // A stable temperature keeps the question away, so the first recorded box is the refusal to
    // close.
    m_window->m_microscope.m_state.temperatureStable = 1;
    // Running from the click on: the worker's window calls wait for this thread.
    Click(bar, MarkRegistrationBar::IDC_MARK_REGISTRATION);
    ASSERT_TRUE(bar.IsRunning());
    EXPECT_FALSE(m_window->RequestClose());
    ASSERT_TRUE(ui::test::WaitUntil([&] { return !bar.IsRunning(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(m_answers->MessageTexts().empty());
    EXPECT_EQ(m_answers->MessageTexts()[0], "Mark registration is running.");
}

TEST_F(MarkBarTest, TheLivePanelsMarkButtonAndTheSettingModeEnterModeFour)
{
    TevokDlg& window = Start({1, 0, 0, 1, 0});
    ASSERT_EQ(window.GetMode(), kModeLive);
    ASSERT_FALSE(window.IsMarkRegistrationDone());
    LiveDlg* live = window.GetLivePanel();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->m_markButton.IsWindowVisible());
    live->m_markButton.SendMessage(BM_CLICK, 0, 0);
    ui::test::Flush();
    EXPECT_EQ(window.GetMode(), kModeMarkRegistration);
    EXPECT_TRUE(window.GetMarkBar()->IsWindowVisible());
    Stop();

    struct Case {
        int answer;
        int mode;
    };
    // Cancel leaves the window in live mode; OK leads to mode 4, not to the setting mode that was
    // asked for.
    for (const Case& c : {Case{IDCANCEL, kModeLive}, Case{IDOK, kModeMarkRegistration}}) {
        SCOPED_TRACE(c.answer);
        TevokDlg& again = Start({1, 0, 0, 1, 0});
        m_answers->Clear();
        m_answers->ScriptButton(c.answer);
        again.ChangeMode(kModeSetting, 1);
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"Do you go to Mark registration mode?"});
        EXPECT_EQ(again.GetMode(), c.mode);
        Stop();
    }
}

TEST_F(MarkBarTest, BusyStateFromTheSeekViewReachesTheBar)
{
    MarkRegistrationBar& bar = StartReady();
    TevokDlg& window = *m_window;
    struct Case {
        WPARAM idle;
        LPARAM failed;
        const char* status;
        bool exitEnabled;
    };
    // The message is sent by hand, with no seek started. The first case disables the exit button,
    // so the second also proves that going idle enables it again.
    const Case cases[] = {
        {0, 0, "Marker seeking...", false},
        {1, 0, "Set the mark to the center of the screen.", true},
        {1, 1, "Error occurred.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        window.SendMessage(WM_BUSY_STATE, c.idle, c.failed);
        EXPECT_EQ(bar.GetStatusText(), c.status);
        EXPECT_EQ(Enabled(bar.Button(MarkRegistrationBar::IDC_EXIT_SEEK)), c.exitEnabled);
    }
}

// ---- On the controller models ----------------------------------------------------------------------

// The camera controller model behind the camera driver on a bus of the test's own.
class CameraOnBus {
public:
    // The driver is loaded before the model is attached, so its hardware id is already bound when
    // the device appears on the bus. EXPECT is used because ASSERT cannot stand in a constructor.
    CameraOnBus()
    {
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KSCAMUSB_MODULE;
        binding.serviceName = "KsCamUsb";
        binding.hardwareIds = {{camera::kVendorId, camera::kProductId}};
        binding.properties = {{"FriendlyName", "Corvo_USB-BOX_CAM"}, {"ProductID", "7322"}};
        EXPECT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
        m_bus.Attach(model);
    }
    // The host was built on m_bus, so it goes while the bus and the attached model still exist.
    ~CameraOnBus() { m_host.reset(); }

    std::shared_ptr<camera::CameraControllerModel> model = std::make_shared<camera::CameraControllerModel>();

private:
    kernel::UsbBus m_bus;
    std::unique_ptr<kernel::KernelHost> m_host;
};

// Runs the window against plugged-in models. Plug comes before Start so that the window finds the
// devices, and a fresh pair per case keeps marks and faults from carrying over.
class MarkOnModelsTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        // Needed when an ASSERT left a test before its own Unplug; a second call does nothing,
        // since the window and the models are already reset.
        Unplug();
        MainWindowTest::TearDown();
    }
    // A four-well stand, covers closed, temperature stable, a focus peak at physical 30.
    void Plug(const char* covers = "0,0")
    {
        m_mic = std::make_unique<acqtest::PluggedModel>();
        m_camera = std::make_unique<CameraOnBus>();
        // Both models get the same link, whose curve peaks at 30; the tests later expect the
        // microscope's z origin to land there.
        m_link = std::make_shared<hw::FocusLink>();
        m_mic->model->SetFocusLink(m_link);
        m_camera->model->SetFocusLink(m_link);
        hw::FocusCurve curve;
        curve.peakZ = 30;
        curve.width = 40;
        m_link->SetCurve(curve);
        hw::ControllerState state = m_mic->model->State();
        state.values["RAA"] = "0,0";
        // The first figure is the chamber cover, the second the filter cover; 1 means open.
        state.values["IFK"] = covers;
        m_mic->model->SetState(state);
        g_settings.Change([](AppSettings& s) {
            s.AF_RANGE_WIDE = 60;
            s.AF_PITCH_WIDE = 10;
        });
    }
    void Unplug()
    {
        // The window goes first: it must stop using the devices before their models are taken
        // away.
        Stop();
        m_camera.reset();
        m_mic.reset();
    }
    TevokDlg& StartOnModels(const Station& station)
    {
        TevokDlg& window = Start(station);
        EXPECT_TRUE(window.IsCameraConnected());
        EXPECT_TRUE(window.IsMicroscopeConnected());
        // The tests' stations ask for simulation 1, yet the start must leave it at 0, which shows
        // that the window runs on the plugged models.
        EXPECT_EQ(g_settings->TEST_SIMULATION, 0);
        EXPECT_TRUE(window.m_microscope.IsDishTypeFourReam());
        window.m_microscope.m_state.temperatureStable = 1;
        return window;
    }
    // The wells whose mark position reached the controller ("cAD2<address>,<value>", X at 8 + 2 x well).
    std::vector<int> MarkedWells() const
    {
        std::vector<int> wells;
        const hw::ControllerState state = m_mic->model->State();
        // Well 1 uses RD210 and RD211, well 4 RD216 and RD217; a well counts only with both X and
        // Y present.
        for (int well = 1; well <= 4; ++well)
            if (state.values.count("RD2" + std::to_string(8 + 2 * well)) &&
                state.values.count("RD2" + std::to_string(9 + 2 * well)))
                wells.push_back(well);
        return wells;
    }
    int MarkLines() const
    {
        int count = 0;
        // Counts the lines that begin with cAD2. Repeating a write would leave the wells found by
        // MarkedWells unchanged but raises this count.
        for (const std::string& line : m_mic->model->ReceivedLines())
            count += line.rfind("cAD2", 0) == 0;
        return count;
    }

public:
    // Public because the fault functions of the cases reach the models through a MarkOnModelsTest
    // reference, which protected access from the derived test class does not allow.
    std::shared_ptr<hw::FocusLink> m_link;
    std::unique_ptr<acqtest::PluggedModel> m_mic;
    std::unique_ptr<CameraOnBus> m_camera;
};

TEST_F(MarkOnModelsTest, EachFailingStepEndsTheRegistrationWithItsCode)
{
    struct Case {
        const char* name;
        std::function<void(MarkOnModelsTest&)> fault;
        int result;
        std::vector<int> wells;
        int dish; // where the dish stands after
    };
    // The wells are those whose marks reached the controller, and a result of 0 stands for
    // success. The mark is expected there before the focus is measured, so well 1 is still listed
    // when its contrast read fails.
    const Case cases[] = {
        {"all four", [](MarkOnModelsTest&) {}, 0, {1, 2, 3, 4}, 1},
        // The move from well 1 to 2 passes, the one from 2 to 3 is refused.
        {"dish move refused at well 2",
         [](MarkOnModelsTest& t) { t.m_mic->model->RefuseCommand("DSU", 1); },
         253,
         {1, 2},
         2},
        {"contrast read fails at well 1",
         [](MarkOnModelsTest& t) { t.m_camera->model->FailContrastRead(3); },
         254,
         {1},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plug();
        TevokDlg& window = StartOnModels(kMarkStation);
        ASSERT_EQ(window.GetMode(), kModeMarkRegistration);
        MarkRegistrationBar& bar = *window.GetMarkBar();
        ASSERT_TRUE(ui::test::WaitUntil([&] { return bar.IsReady() != FALSE; }));
        // Drops the lines of the start-up so that MarkLines counts the registration alone.
        m_mic->model->ClearReceived();
        m_answers->Clear();
        // Injected after the start, so that start-up commands and contrast reads cannot use up the
        // counts 1 and 3.
        c.fault(*this);
        bar.Button(MarkRegistrationBar::IDC_MARK_REGISTRATION).SendMessage(BM_CLICK, 0, 0);
        ASSERT_TRUE(ui::test::WaitUntil([&] { return !bar.IsRunning(); }, std::chrono::seconds(60)));
        ui::test::Flush();

        EXPECT_EQ(MarkedWells(), c.wells);
        EXPECT_EQ(MarkLines(), 2 * static_cast<int>(c.wells.size())) << "X and Y once per well";
        EXPECT_EQ(m_mic->model->State().dish, c.dish);
        // Checked for failing runs too: however it ends, the run must leave ergoEnabled at 1, the
        // device not busy and the button usable.
        EXPECT_EQ(m_mic->model->State().ergoEnabled, 1);
        EXPECT_EQ(bar.IsDone() != FALSE, c.result == 0);
        EXPECT_EQ(window.m_bDeviceBusy.load(), 0);
        EXPECT_TRUE(Enabled(bar.Button(MarkRegistrationBar::IDC_MARK_REGISTRATION)));
        if (c.result == 0) {
            EXPECT_TRUE(m_answers->MessageTexts().empty());
            // The last well's focus became the origin where the curve peaks.
            EXPECT_EQ(m_mic->model->State().zOrigin, 30);
        } else {
            EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"Error occurred."});
            EXPECT_EQ(bar.GetStatusText(), "Error occurred.");
        }
        Unplug();
    }
}

TEST_F(MarkOnModelsTest, AnOpenCoverRefusesTheRegistrationAndTheSeek)
{
    struct Case {
        const char* covers;
        UINT button;
        const char* text;
    };
    // With both covers open the chamber cover is reported and the filter cover is not: one box,
    // not two.
    for (const Case& c : {Case{"1,0", MarkRegistrationBar::IDC_MARK_REGISTRATION, "Chamber cover is opened."},
                          Case{"0,1", MarkRegistrationBar::IDC_MARK_REGISTRATION, "Filter cover is opened."},
                          Case{"1,1", MarkRegistrationBar::IDC_MARKER_SEEK, "Chamber cover is opened."}}) {
        SCOPED_TRACE(c.covers);
        Plug(c.covers);
        TevokDlg& window = StartOnModels(kMarkStation);
        MarkRegistrationBar& bar = *window.GetMarkBar();
        ASSERT_TRUE(ui::test::WaitUntil([&] { return bar.IsReady() != FALSE; }));
        m_mic->model->ClearReceived();
        m_answers->Clear();
        bar.Button(c.button).SendMessage(BM_CLICK, 0, 0);
        ui::test::Flush();
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{c.text});
        EXPECT_FALSE(bar.IsRunning());
        EXPECT_FALSE(bar.Progress().IsWindowVisible());
        EXPECT_EQ(MarkLines(), 0);
        Unplug();
    }
}

TEST_F(MarkOnModelsTest, AWellChangeInTheSettingModeFocusesAndRestoresTheObservation)
{
    Plug();
    TevokDlg& window = StartOnModels({1, 0, 0, 0, 0});
    ASSERT_EQ(window.GetMode(), kModeLive);
    window.ChangeMode(kModeSetting, 0);
    ASSERT_EQ(window.GetMode(), kModeSetting);
    // AF_MODE goes on after the setting mode is entered. With it on from the start and no
    // registration done, the window can ask for the mark registration first, as the live panel's
    // test shows.
    g_settings.Change([](AppSettings& s) {
        s.AF_MODE = 1;
        s.AF_RANGE = 60;
        s.AF_PITCH = 10;
    });
    // Gives the window an observation to restore: mode 2 and the current objective must be in
    // place again after the focusing.
    ASSERT_EQ(window.m_microscope.SendObservationMode(2, 0), S_OK);
    const int objective = m_mic->model->State().nosepiece;
    const int dishMoves = m_mic->model->State().dishMoves;
    m_answers->Clear();

    window.SendDish(2, 0, 0, 0);
    ui::test::Flush();

    const hw::ControllerState state = m_mic->model->State();
    EXPECT_EQ(state.dish, 2);
    EXPECT_EQ(state.dishMoves, dishMoves + 1);
    EXPECT_LE(std::labs(state.zOrigin - 30), 1) << "the fine focus found the peak and made it the origin";
    EXPECT_EQ(state.observationMode, 2);
    EXPECT_EQ(state.nosepiece, objective);
    EXPECT_EQ(state.ergoEnabled, 1);
    EXPECT_EQ(window.m_microscope.m_bFocusedAfterDish.load(), 1);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
}

} // namespace
