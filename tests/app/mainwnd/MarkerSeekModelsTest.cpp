// The marker seek with both servers bound to the controller models: a capture that fails, or a frame
// that comes short, ends the seek as failed, and the main window hears it (0x661 with lParam 1), with
// the stage back on the centre field at height 0.
#include "MainWindowSupport.h"

#include "AcquisitionTestSupport.h"
#include "CameraModelOnBus.h"

#include "MainWindowServices.h"
#include "WideFieldAFDlg.h"

#include "imaging/CxImage.h"

#include <algorithm>

using namespace mainwndtest;

namespace {

// What the main window was sent as WM_BUSY_STATE, seen before its own procedure.
std::vector<std::pair<WPARAM, LPARAM>> g_busyStates;
WNDPROC g_mainProc = nullptr;

LRESULT BusySpy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_BUSY_STATE)
        g_busyStates.emplace_back(wParam, lParam);
    return ::CallWindowProc(g_mainProc, hwnd, message, wParam, lParam);
}

class MarkerSeekModelsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_mic = std::make_unique<acqtest::PluggedModel>();
    }
    void PlugCamera(ModelFrames frames) { m_camera = std::make_unique<CameraOnBus>(frames); }

    // Shows the seek on the models and waits for its thread; what the main window was sent meanwhile
    // is in g_busyStates.
    void RunSeek(TevokDlg& window, WideFieldAFDlg& view)
    {
        g_busyStates.clear();
        g_mainProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtr(window.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BusySpy)));
        window.ShowMarkerSeekView(1);
        const bool ended =
            ui::test::WaitUntil([&] { return !view.IsCaptureThreadRunning(); }, std::chrono::seconds(60));
        ::SetWindowLongPtr(window.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
        ASSERT_TRUE(ended);
    }

    void ExpectFailedAndBackOnTheCentre(TevokDlg& window, WideFieldAFDlg& view)
    {
        EXPECT_EQ(view.GetCaptureState(), WideFieldAFDlg::kNotCaptured);
        ASSERT_FALSE(g_busyStates.empty());
        // The bar's mode change comes first; the view's own start says busy.
        EXPECT_NE(std::find(g_busyStates.begin(), g_busyStates.end(), std::pair<WPARAM, LPARAM>{0, 0}),
                  g_busyStates.end());
        EXPECT_EQ(g_busyStates.back(), (std::pair<WPARAM, LPARAM>{1, 1}));
        ASSERT_EQ(window.m_microscope.GetMicroscopeData(TRUE), S_OK);
        const widefield::StagePos centre = view.GetCellStagePos(1, 1);
        EXPECT_EQ(window.m_microscope.m_state.x.load(), centre.x);
        EXPECT_EQ(window.m_microscope.m_state.y.load(), centre.y);
        EXPECT_EQ(window.m_microscope.m_state.z.load(), 0);
    }
    void TearDown() override
    {
        Stop();
        m_camera.reset();
        m_mic.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<acqtest::PluggedModel> m_mic;
    std::unique_ptr<CameraOnBus> m_camera;
};

} // namespace

TEST_F(MarkerSeekModelsTest, AFailedCaptureEndsTheSeekAsFailedAndBackOnTheCentre)
{
    g_settings.Change([](AppSettings& s) {
        s.ADJUST_STEPS = 1;
        s.ADJUST_STEP = 2000;
    });
    // The model as filed, without the formats a capture setting asks for: the capture fails.
    PlugCamera(ModelFrames::kModelDefault);
    TevokDlg& window = Start();
    ASSERT_TRUE(window.IsCameraConnected());
    ASSERT_TRUE(window.IsMicroscopeConnected());
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0);
    window.ChangeMode(kModeMarkRegistration, 0);
    window.ResetMarkerSeek();
    WideFieldAFDlg* view = window.GetMarkerSeekView();
    ASSERT_NE(view, nullptr);

    RunSeek(window, *view);

    EXPECT_FALSE(view->GetGridImage(0, 0));
    ExpectFailedAndBackOnTheCentre(window, *view);
}

TEST_F(MarkerSeekModelsTest, AShortFrameEndsTheSeekAsFailedAfterTheFieldsBeforeIt)
{
    g_settings.Change([](AppSettings& s) {
        s.ADJUST_STEPS = 0;
        s.ADJUST_STEP = 2000;
        s.CAPTURE_RETRY = 0;
    });
    PlugCamera(ModelFrames::kCaptureSetting);
    TevokDlg& window = Start();
    ASSERT_TRUE(window.IsCameraConnected());
    ASSERT_TRUE(window.IsMicroscopeConnected());
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0);
    // The seek captures at the autofocus condition's size: the model's 640 x 480.
    window.m_docRun.afCondition.resolution = 3;
    window.ChangeMode(kModeMarkRegistration, 0);
    window.ResetMarkerSeek();
    WideFieldAFDlg* view = window.GetMarkerSeekView();
    ASSERT_NE(view, nullptr);
    // The first column's three fields get whole frames; from the move to the fourth field on, every
    // frame comes cut to half.
    const widefield::StagePos fourth = view->GetCellStagePos(1, 0);
    const std::string fourthMove = "cMGO" + std::to_string(fourth.x) + "," + std::to_string(fourth.y) + ",";
    std::shared_ptr<camera::CameraControllerModel> camera = m_camera->model;
    m_mic->model->SetLineHook([camera, fourthMove](const std::string& line, std::vector<std::string>&) {
        if (line.starts_with(fourthMove))
            camera->FailFramesFrom(1, camera::CameraControllerModel::FrameFault::kShort);
        return false;
    });

    RunSeek(window, *view);

    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const auto image = view->GetGridImage(0, row);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 640u);
        EXPECT_EQ(image->GetHeight(), 480u);
    }
    EXPECT_FALSE(view->GetGridImage(1, 0));
    // Nothing after the short frame was taken.
    EXPECT_NE(view->GetCellState(1, 1, 0), 2);
    ExpectFailedAndBackOnTheCentre(window, *view);
}
