// The wide-field Browse with both servers bound to the controller models: the tiling capture thread
// the view starts takes every channel in use of every selected tile from the camera.
#include "MainWindowSupport.h"

#include "AcquisitionTestSupport.h"
#include "CameraModelOnBus.h"
#include "IdleDrivenClock.h"

#include "MainWindowServices.h"
#include "NavWnd.h"
#include "TestSandbox.h"
#include "TileStore.h"
#include "WideFieldBrowseDlg.h"
#include "WideFieldDlg.h"

#include "imaging/CxImage.h"
#include "win/Clock.h"

#include <filesystem>

using namespace mainwndtest;

namespace {

// A bound for a hang only: the clock moves while the process is idle.
constexpr auto kBound = std::chrono::seconds(240);

// Holds a microscope model and a camera model that exist before the main window starts, so that
// the window connects to them as it would to devices. A test calls Start itself, after it has
// changed the settings it needs.
class WideFieldModelsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_mic = std::make_unique<acqtest::PluggedModel>();
        m_camera = std::make_unique<CameraOnBus>(ModelFrames::kCaptureSetting);
        m_camera->model->SetFramePeriod(40);
    }
    // The window is stopped first because it is connected to the models. They then go in the
    // reverse order of their creation, and the base class cleans up last.
    void TearDown() override
    {
        Stop();
        m_camera.reset();
        m_mic.reset();
        MainWindowTest::TearDown();
    }

    // Drags a selection on the view from one tile to another, as the user does.
    static void DragSelection(WideFieldDlg& view, widefield::Cell from, widefield::Cell to)
    {
        // Packs the middle of a tile into the form a mouse message carries, in the view's
        // coordinates, so the drag starts and ends well inside its tiles.
        auto centre = [&](widefield::Cell cell) {
            const RECT rect = view.View().TileToView(cell.column, cell.row);
            return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        };
        NavWnd* nav = view.GetNavWnd();
        ASSERT_NE(nav, nullptr);
        // The three messages form one complete drag. The last has no button flag, since the button
        // is no longer held when it is released.
        nav->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, centre(from));
        nav->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, centre(to));
        nav->SendMessage(WM_LBUTTONUP, 0, centre(to));
    }

    // As a member this clock is in place before SetUp and is put back after TearDown, so the
    // models and the window never run on another one. It is declared before the models and so
    // outlives them.
    win::ScopedClock m_scopedClock{std::make_shared<tevok::test::IdleDrivenClock>()};
    std::unique_ptr<acqtest::PluggedModel> m_mic;
    std::unique_ptr<CameraOnBus> m_camera;
};

} // namespace

// Two tiles with two channels each must give four images, each of the size the model was asked
// for.
TEST_F(WideFieldModelsTest, BrowseGivesEveryTileAnImageOfEachChannelInUse)
{
    const std::string temp = tevok::test::SandboxDir() + "/widefield_models_temp";
    std::filesystem::create_directories(temp);
    // Set before Start, so the window already works in the sandbox when it comes up.
    g_settings.Change([&](AppSettings& s) { s.TEMP = temp + "/"; });
    TevokDlg& window = Start();
    ASSERT_TRUE(window.IsCameraConnected());
    ASSERT_TRUE(window.IsMicroscopeConnected());
    // On the simulation a browse could succeed without the camera model delivering anything, and
    // the test would prove nothing about it.
    ASSERT_EQ(g_settings->TEST_SIMULATION, 0) << "the wrappers are not on the models";
    // Ph and FL1 are in use and FL2 is not, which is why slots 0 and 1 are the ones looked at
    // below.
    window.m_docRun.info.usePh = 1;
    window.m_docRun.info.useFL1 = 1;
    window.m_docRun.info.useFL2 = 0;
    // Objective 1's conditions ask for the model's 640 x 480.
    for (int channel = 0; channel < 2; ++channel)
        window.m_docRun.presets[0][channel][0].resolution = 3;
    window.ChangeMode(kModeSetting, 0);
    window.ShowWideField(1);
    WideFieldDlg* view = window.GetWideFieldView();
    ASSERT_NE(view, nullptr);
    DragSelection(*view, {3, 4}, {4, 4});

    window.SendMessage(WM_WIDEFIELD_COMMAND, kWideFieldBrowse, 0);
    // The message above only starts the capture. The tiles are filled on a thread, so the store is
    // read after that thread has ended.
    ASSERT_TRUE(ui::test::WaitUntil([&] { return !view->IsCaptureRunning(); }, kBound));

    for (const widefield::Cell cell : {widefield::Cell{3, 4}, widefield::Cell{4, 4}}) {
        SCOPED_TRACE(testing::Message() << cell.column << "," << cell.row);
        // State 2 is a tile that has been captured.
        EXPECT_EQ(view->Store().GetCellState(cell.column, cell.row), 2);
        for (int slot = 0; slot < 2; ++slot) {
            SCOPED_TRACE(slot);
            const auto image = view->Store().GetSlotImage(cell.column, cell.row, slot);
            ASSERT_TRUE(image && image->IsValid());
            EXPECT_EQ(image->GetWidth(), 640u);
            EXPECT_EQ(image->GetHeight(), 480u);
        }
        EXPECT_TRUE(view->Store().GetTileImage(cell.column, cell.row)) << "the displayed channel";
    }
    // The neighbour to the left of the selection must not have been captured along with it.
    EXPECT_NE(view->Store().GetCellState(2, 4), 2) << "outside the selection";
}
