// The contrast focus of the main window with both servers bound to the controller models: the
// microscope model's Z drive and the camera model's contrast share one focus link, so a scan sees a
// real peak and the focus can be checked against where the peak lies.
#include "MainWindowSupport.h"

#include "AcquisitionTestSupport.h"
#include "CameraModelOnBus.h"

#include "LogFile.h"
#include "PathUtil.h"
#include "TestSandbox.h"

#include "camera/CameraControllerModel.h"
#include "hardware/FocusLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

using namespace mainwndtest;

namespace {

constexpr int kPulse = 1; // the fit's answer may lie one pulse beside the curve's peak

// Fixture that joins a microscope model and a camera model through one focus link. Tests place the
// peak on the link, move the drive through the window's own microscope object, and read the
// outcome from the models and from the focus log.
class AutofocusTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_mic = std::make_unique<acqtest::PluggedModel>();
        m_camera = std::make_unique<CameraOnBus>();
        // Both models must hold the same link: the Z drive moves the position there and the
        // camera's contrast is read from it. With separate links a scan would see no change in
        // contrast.
        m_mic->model->SetFocusLink(m_link);
        m_camera->model->SetFocusLink(m_link);
        // The static initialiser opens the log once per process, in whichever test of this fixture
        // runs first. Later tests go on with the same open log.
        static const bool opened = [] {
            g_afLog.Open("TevokAF.txt");
            return true;
        }();
        (void)opened;
        g_afLog.SetEnabled(TRUE);
        g_afLog.Flush();
        // Text logged before this point belongs to earlier tests, so its length is kept and
        // AfLogSince cuts it off.
        m_afStart = AfLogText().size();
    }
    void TearDown() override
    {
        // The window is stopped before the models go away, so it cannot talk to a controller that
        // has been destroyed.
        Stop();
        m_camera.reset();
        m_mic.reset();
        MainWindowTest::TearDown();
    }

    // The window on the models; both wrappers bound them, which turned the simulation switch off.
    TevokDlg& StartOnModels()
    {
        TevokDlg& window = Start();
        EXPECT_TRUE(window.IsCameraConnected());
        EXPECT_TRUE(window.IsMicroscopeConnected());
        EXPECT_EQ(g_settings->TEST_SIMULATION, 0);
        return window;
    }
    // The origin back at physical 0, then the drive to `z`, as the stand would be after a well change.
    void PlaceDrive(TevokDlg& window, long z)
    {
        // Moves take reported positions, which are physical ones minus the origin. With the origin
        // at 2000, a move to -2000 reaches physical 0; resetting the origin there makes both
        // scales equal, so the second move ends at physical z.
        const long origin = m_mic->model->State().zOrigin;
        ASSERT_EQ(window.m_microscope.MoveAbsoluteZ(static_cast<int>(-origin), 0, -1), S_OK);
        CComPtr<IZDrive> zDrive;
        ASSERT_EQ(window.m_microscope.m_pMicroscope->get_ZDrive(&zDrive), S_OK);
        ASSERT_EQ(zDrive->ResetOrigin(), S_OK);
        ASSERT_EQ(window.m_microscope.MoveAbsoluteZ(static_cast<int>(z), 0, -1), S_OK);
        ASSERT_EQ(m_link->PhysicalZ(), z);
    }
    static std::string AfLogText()
    {
        g_afLog.Flush();
        return tevok::test::ReadFileText(GetLogFolder() + "TevokAF.txt");
    }
    // Holds just the current test's lines, whatever earlier tests have logged.
    std::string AfLogSince() const { return AfLogText().substr(m_afStart); }
    int CameraTriggerField() const { return m_camera->model->StatusField(56); }
    std::vector<std::string> CameraCommands(const std::string& word) const
    {
        std::vector<std::string> found;
        // The named copy outlives the loop over its command list.
        const camera::CommandProtocol protocol = m_camera->model->Protocol();
        for (const std::string& c : protocol.Commands())
            if (c.rfind(word, 0) == 0)
                found.push_back(c);
        return found;
    }

    std::shared_ptr<hw::FocusLink> m_link = std::make_shared<hw::FocusLink>();
    std::unique_ptr<acqtest::PluggedModel> m_mic;
    std::unique_ptr<CameraOnBus> m_camera;
    std::size_t m_afStart = 0;
};

TEST_F(AutofocusTest, FineFocusEndsOnThePeakAndMakesItTheOrigin)
{
    TevokDlg& window = StartOnModels();
    struct Case {
        const char* name;
        long peak;
        long start;
    };
    // The starts lie 25 pulses from the peak, below it or above it, well within the curve's width
    // of 40.
    const Case cases[] = {
        {"from below", 2000, 1975},
        {"from above", 2000, 2025},
        {"20 pulses above the lower limit", -15955, -15980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hw::FocusCurve curve;
        curve.peakZ = c.peak;
        curve.width = 40;
        m_link->SetCurve(curve);
        // An ASSERT inside the helper leaves only the helper. This wrapper ends the test as well,
        // so no focus run starts from a wrong position.
        ASSERT_NO_FATAL_FAILURE(PlaceDrive(window, c.start));
        ASSERT_EQ(window.AdjustDishFocus(TRUE), S_OK);
        EXPECT_LE(std::labs(m_link->PhysicalZ() - c.peak), kPulse);
        const hw::ControllerState state = m_mic->model->State();
        // The origin equals the physical position, so the drive reports Z = 0 at the focus just
        // found.
        EXPECT_EQ(state.zOrigin, m_link->PhysicalZ());
        EXPECT_EQ(state.ergoEnabled, 1);
    }
}

TEST_F(AutofocusTest, WideFocusEndsOnTheBestSample)
{
    TevokDlg& window = StartOnModels();
    // A range of 300 around 1000 at a pitch of 30 gives samples from 700 to 1300. The peak at 1117
    // is 7 from 1110 and 3 from 1120.
    g_settings.Change([](AppSettings& s) {
        s.AF_RANGE_WIDE = 300;
        s.AF_PITCH_WIDE = 30;
    });
    hw::FocusCurve curve;
    curve.peakZ = 1117;
    curve.width = 60;
    m_link->SetCurve(curve);
    ASSERT_NO_FATAL_FAILURE(PlaceDrive(window, 1000));
    ASSERT_EQ(window.AdjustDishFocusWide(FALSE), S_OK);
    // Samples lie at 700, 730, ...: 1120 is the one nearest the peak.
    EXPECT_EQ(m_link->PhysicalZ(), 1120);
    EXPECT_EQ(m_mic->model->State().zOrigin, 1120);
}

TEST_F(AutofocusTest, CooledHeadScansOutOfTriggerModeAndGetsItsModeBackOnEveryWayOut)
{
    TevokDlg& window = StartOnModels();
    ASSERT_TRUE(window.m_camera.IsCooled());
    hw::FocusCurve curve;
    curve.peakZ = 500;
    m_link->SetCurve(curve);
    struct Case {
        const char* name;
        int failAt; // 0: none
    };
    // The number says which contrast read from now on fails, so the run is left once at its very
    // start and once in mid-scan.
    for (const Case& c : {Case{"success", 0}, Case{"contrast read fails at the first step", 1},
                          Case{"contrast read fails at step 7", 7}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(window.m_camera.BeginTriggeredCapture(), S_OK);
        ASSERT_EQ(CameraTriggerField(), 0x101);
        ASSERT_NO_FATAL_FAILURE(PlaceDrive(window, 480));
        // Counted before the run because earlier cases have already sent this command; only an
        // increase shows that this run left trigger mode.
        const std::size_t offs = CameraCommands("s_TRGOF").size();
        const int readsBefore = m_camera->model->ContrastReads();
        m_camera->model->FailContrastRead(c.failAt);
        const HRESULT hr = window.AdjustDishFocus(TRUE);
        EXPECT_EQ(SUCCEEDED(hr), c.failAt == 0);
        EXPECT_GT(CameraCommands("s_TRGOF").size(), offs);
        if (c.failAt) {
            // The count of reads equals the number of the failing one, so the scan stops there and
            // does not try again.
            EXPECT_EQ(m_camera->model->ContrastReads() - readsBefore, c.failAt);
        }
        EXPECT_EQ(CameraTriggerField(), 0x101);
        EXPECT_EQ(m_mic->model->State().ergoEnabled, 1);
        // Disarms the failure so that it cannot reach into the next case.
        m_camera->model->FailContrastRead(0);
    }
    window.m_camera.EndTriggeredCapture();
}

TEST_F(AutofocusTest, ReportHoldsTheRunsLines)
{
    TevokDlg& window = StartOnModels();
    // Range 8 at pitch 4 keeps the scan to five samples, -8, -4, 0, 4 and 8, so the log can be
    // checked line by line.
    g_settings.Change([](AppSettings& s) {
        s.AF_RANGE = 8;
        s.AF_PITCH = 4;
        s.AF_RANGE_LSM = 8;
        s.AF_CUTOFF = 0;
        s.AF_Z_STACK = 100;
    });
    hw::FocusCurve curve;
    curve.peakZ = 3004;
    m_link->SetCurve(curve);
    ASSERT_NO_FATAL_FAILURE(PlaceDrive(window, 3000));
    // The origin where the drive stands: the scan runs from -8 to 8 reported Z.
    CComPtr<IZDrive> zDrive;
    ASSERT_EQ(window.m_microscope.m_pMicroscope->get_ZDrive(&zDrive), S_OK);
    ASSERT_EQ(zDrive->ResetOrigin(), S_OK);
    ASSERT_EQ(window.AdjustDishFocus(TRUE), S_OK);
    const std::string text = AfLogSince();

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find("AdjustDishFocus") != std::string::npos; });
    ASSERT_NE(at, lines.end()) << text;
    // Starts after the title line, so index 0 is the well line and the fixed indices below count
    // from there.
    const std::vector<std::string> head(at + 1, lines.end());
    const std::vector<std::string> expected = {
        "Well=0",         "Z=0[pulse]",         "Range=\u00b18[pulse]", "LSM_Range=\u00b18[pulse]",
        "Pitch=4[pulse]", "Z_Stack=100[pulse]", "Cutoff=0[points]",
    };
    // At least 7 + 16 = 23 lines are required before any of them is indexed; the highest fixed
    // index used is 20.
    ASSERT_GE(head.size(), expected.size() + 16);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(head[i], expected[i]);
    }
    // Only the labels of these four lines are checked, not the values behind them.
    EXPECT_EQ(head[7].rfind("Resolution=", 0), 0u);
    EXPECT_EQ(head[8].rfind("DIA Lamp=", 0), 0u);
    EXPECT_EQ(head[9].rfind("Exposure Time=", 0), 0u);
    EXPECT_EQ(head[10].rfind("Gain=", 0), 0u);
    EXPECT_EQ(head[11], "");
    EXPECT_EQ(head[12], "Z, Contrast");
    const int zs[] = {-8, -4, 0, 4, 8};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The origin is at physical 3000, so reported -8 is the contrast at 2992, rounded to a
        // whole number as in the log.
        const long value = std::lround(m_link->ContrastAt(3000 + zs[i]));
        EXPECT_EQ(head[13 + i], std::to_string(zs[i]) + ", " + std::to_string(value));
    }
    // The peak at physical 3004 is reported as 3004 - 3000 = 4.
    EXPECT_EQ(head[18].rfind("Zc(raw)=4, avr time=", 0), 0u) << head[18];
    EXPECT_EQ(head[19], "");
    EXPECT_EQ(head[20], "Z, Contrast");
    // The closing line is searched for by its label, so the length of the second scan does not
    // matter.
    const auto last =
        std::find_if(head.begin(), head.end(), [](const std::string& l) { return l.rfind("Zc(lsm)=", 0) == 0; });
    ASSERT_NE(last, head.end()) << text;
    EXPECT_NE(last->find(", AF time="), std::string::npos);
    EXPECT_NE(last->find("[sec], total time="), std::string::npos);
}

TEST_F(AutofocusTest, UnderSimulationTheFineFocusSendsNothing)
{
    // SetUp bound the models and so turned simulation off. They are released before the window
    // starts, and the assertion below confirms that the switch is on again.
    m_mic.reset();
    m_camera.reset();
    TevokDlg& window = Start();
    ASSERT_EQ(g_settings->TEST_SIMULATION, 1);
    m_answers->Clear();
    EXPECT_EQ(window.AdjustDishFocus(TRUE), S_OK);
    EXPECT_EQ(window.DishAutoFocus(TRUE), S_OK);
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    EXPECT_EQ(AfLogSince().find("AdjustDishFocus"), std::string::npos);
}

} // namespace
