// The marker seek with both servers bound to the controller models: a capture that fails ends the
// seek as failed, and the main window hears it (0x661 with lParam 1), with the stage back on the
// centre field at height 0.
#include "MainWindowSupport.h"

#include "AcquisitionTestSupport.h"

#include "MainWindowServices.h"
#include "WideFieldAFDlg.h"

#include "camera/CameraControllerModel.h"
#include "kernel/KernelHost.h"
#include "kernel/UsbBus.h"

using namespace mainwndtest;

namespace {

class CameraOnBus {
public:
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
    ~CameraOnBus() { m_host.reset(); }

    std::shared_ptr<camera::CameraControllerModel> model = std::make_shared<camera::CameraControllerModel>();

private:
    kernel::UsbBus m_bus;
    std::unique_ptr<kernel::KernelHost> m_host;
};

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
        m_camera = std::make_unique<CameraOnBus>();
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
    TevokDlg& window = Start();
    ASSERT_TRUE(window.IsCameraConnected());
    ASSERT_TRUE(window.IsMicroscopeConnected());
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0);
    window.ChangeMode(kModeMarkRegistration, 0);
    window.ResetMarkerSeek();
    WideFieldAFDlg* view = window.GetMarkerSeekView();
    ASSERT_NE(view, nullptr);

    g_busyStates.clear();
    g_mainProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtr(window.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BusySpy)));
    window.ShowMarkerSeekView(1);
    ASSERT_TRUE(ui::test::WaitUntil([&] { return !view->IsCaptureThreadRunning(); }, std::chrono::seconds(60)));
    ::SetWindowLongPtr(window.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));

    EXPECT_EQ(view->GetCaptureState(), WideFieldAFDlg::kNotCaptured);
    EXPECT_FALSE(view->GetGridImage(0, 0));
    ASSERT_FALSE(g_busyStates.empty());
    EXPECT_EQ(g_busyStates.front(), (std::pair<WPARAM, LPARAM>{0, 0}));
    EXPECT_EQ(g_busyStates.back(), (std::pair<WPARAM, LPARAM>{1, 1}));
    // Back on the reference field at height 0.
    ASSERT_EQ(window.m_microscope.GetMicroscopeData(TRUE), S_OK);
    const widefield::StagePos centre = view->GetCellStagePos(1, 1);
    EXPECT_EQ(window.m_microscope.m_state.x.load(), centre.x);
    EXPECT_EQ(window.m_microscope.m_state.y.load(), centre.y);
    EXPECT_EQ(window.m_microscope.m_state.z.load(), 0);
}
