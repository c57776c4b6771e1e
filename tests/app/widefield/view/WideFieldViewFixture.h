// The wide-field view offscreen: a host window, the main-window double, the microscope wrapper on
// the simulated stage, a camera wrapper whose model picks the grid, and a host double whose devices
// deliver frames, can refuse a move or fail, and can hold a capture until the test lets it go.
#pragma once

#include "AcquisitionTestSupport.h"
#include "CameraControl.h"
#include "DeviceSimulationFixture.h"
#include "MicroscopeControl.h"
#include "NavWnd.h"
#include "PanelServicesDouble.h"
#include "TestSandbox.h"
#include "WideFieldDlg.h"
#include "WideFieldHost.h"

#include "model/ExperimentDoc.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

namespace wfviewtest {

constexpr UINT IDD_WF_HOST = 9741;

inline const ui::ResourceTables& HostTables()
{
    static constexpr ui::DialogTemplate dialogs[] = {
        {IDD_WF_HOST, WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 600, 460, "Host", "MS Shell Dlg", 8, nullptr, 0},
    };
    static constexpr ui::ResourceTables tables = {
        dialogs, std::size(dialogs), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
    return tables;
}

class HostWnd : public CDialog {
public:
    HostWnd() : CDialog(IDD_WF_HOST) { }
};

// The main window's side of the view: moves the simulated stage, records the rest.
class HostDouble : public WideFieldHost, public widefield::TileDevices {
public:
    explicit HostDouble(MicroscopeControl& mic) : m_mic(mic) { }

    void MoveStageXY(int x, int y) override
    {
        m_mic.MoveAbsoluteXY(x, y, 0, -1);
        m_mic.GetMicroscopeData(FALSE);
        ++stageMoves;
    }
    void PreCapture() override { ++preCaptures; }
    int GetContinuousCapture() override { return continuous; }
    void SetContinuousCapture(int state) override { continuous = state; }
    widefield::TileDevices& GetTileDevices() override { return *this; }
    void EnableSettingEditing(BOOL enable) override
    {
        std::lock_guard lock(m_mutex);
        editing.push_back(enable != FALSE);
    }
    BOOL IsWideFieldGuideShown() override { return TRUE; }

    bool MoveToTile(int x, int y, int channel, bool) override
    {
        std::lock_guard lock(m_mutex);
        moves.push_back({x, y, channel});
        return refusedMoves.count({x, y, channel}) == 0;
    }
    bool CaptureImage(int channel, widefield::TileFrame& frame) override
    {
        std::unique_lock lock(m_mutex);
        ++captures;
        m_changed.notify_all();
        if (hold)
            m_changed.wait(lock, [this] { return !hold; });
        if (failCaptures)
            return false;
        frame.width = 640;
        frame.height = 480;
        frame.bytes = 640 * 480 * 2;
        frame.samples.assign(640 * 480, std::uint16_t(channel * 40 << 8));
        return true;
    }
    bool WaitForCaptures(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return captures >= count; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        hold = false;
        m_changed.notify_all();
    }
    std::vector<bool> Editing()
    {
        std::lock_guard lock(m_mutex);
        return editing;
    }

    struct Move {
        int x, y, channel;
        auto operator<=>(const Move&) const = default;
    };
    std::atomic<int> stageMoves{0};
    std::atomic<int> preCaptures{0};
    std::atomic<int> continuous{0};
    std::vector<Move> moves;
    std::set<Move> refusedMoves;
    int captures = 0;
    bool hold = false;
    bool failCaptures = false;
    std::vector<bool> editing;

private:
    MicroscopeControl& m_mic;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

class WideFieldViewTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ui::InstallResources(&HostTables());
        m_temp = tevok::test::SandboxDir() + "/wftemp";
        m_frames = tevok::test::SandboxDir() + "/wfframes";
        std::filesystem::remove_all(m_temp);
        std::filesystem::remove_all(m_frames);
        std::filesystem::create_directories(m_temp);
        std::filesystem::create_directories(m_frames);
        g_settings.Change([&](AppSettings& s) {
            s.TEMP = m_temp + "/";
            s.WIDEFIELD = m_frames;
            s.TRANSFORM_THREAD_COUNT = 2;
        });
        m_mic = std::make_unique<MicroscopeControl>(&m_deviceOwner);
        ASSERT_EQ(m_mic->Create(), S_OK);
        ASSERT_EQ(m_mic->Connect(), S_OK);
        ASSERT_EQ(m_mic->GetMicroscopeData(TRUE), S_OK);
        m_hostDouble = std::make_unique<HostDouble>(*m_mic);
        m_doc.info.usePh = 1;
        m_services.microscope = m_mic.get();
        m_services.camera = &m_camera;
        m_services.settingDocument = &m_doc;
        m_host = std::make_unique<HostWnd>();
        ASSERT_TRUE(m_host->Create(IDD_WF_HOST, nullptr));
        m_host->SetWindowPos(nullptr, 0, 0, 900, 720, SWP_NOMOVE | SWP_NOZORDER);
        m_host->ShowWindow(SW_SHOW);
        m_services.mainWnd = m_host.get();
    }
    void TearDown() override
    {
        if (m_dlg && m_dlg->GetSafeHwnd())
            m_dlg->DestroyWindow();
        m_dlg.reset();
        if (m_host && m_host->GetSafeHwnd())
            m_host->DestroyWindow();
        m_host.reset();
        m_mic.reset();
        ui::RemoveResources(&HostTables());
        ui::RemoveResources(&ProgramResources());
        DeviceSimulationTest::TearDown();
    }

    // cameraModel 12 with the low nosepiece gives the 6 x 8 grid; 0 with the normal one 15 x 20.
    void Open(int cameraModel = 0, bool lowNosepiece = false)
    {
        m_camera.m_state.cameraModel = cameraModel;
        m_mic->m_state.nosepieceType = lowNosepiece ? NosepieceTypeLow : 0;
        m_dlg = std::make_unique<WideFieldDlg>();
        m_dlg->m_pMainDlg = &m_services;
        m_dlg->m_pDocument = &m_doc;
        m_dlg->m_pHost = m_hostDouble.get();
        m_dlg->m_storeOptions.memoryBudget = std::uint64_t(1) << 40;
        m_dlg->m_storeOptions.trace = [this](const char* text) {
            if (m_trace)
                m_trace(text);
        };
        ASSERT_TRUE(m_dlg->Create(IDD_WIDEFIELD, m_host.get()));
        m_dlg->SetWindowPos(nullptr, 0, 0, 840, 666, SWP_NOZORDER);
        m_dlg->ShowWindow(SW_SHOW);
        m_dlg->OnShowPanel();
        ui::test::Flush();
    }

    // A test frame of 640 x 480 in three bands: from the top column x 16, row x 8 and channel x 40
    // (channel 1..3), each the high byte of the samples.
    void WriteBandedFrame(int channel, int column, int row)
    {
        std::vector<std::uint16_t> samples(640 * 480);
        for (int y = 0; y < 480; ++y) {
            const int value = y < 160 ? column * 16 : y < 320 ? row * 8 : channel * 40;
            std::fill_n(samples.begin() + y * 640, 640, std::uint16_t(value << 8));
        }
        tevok::test::WriteFileText(m_frames + "/" + widefield::TileStore::CacheFileName(1, channel - 1, column, row),
                                   std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    }

    std::vector<std::string> CacheFiles()
    {
        std::vector<std::string> names;
        const std::string folder = m_dlg->Store().CacheFolder();
        if (!folder.empty())
            for (const auto& e : std::filesystem::directory_iterator(folder))
                names.push_back(e.path().filename().string());
        return names;
    }

    // A browse of the whole grid takes seconds of moves and frames, several times longer under the
    // sanitizers on a loaded machine: the bound is for a hang, not for the pace.
    bool WaitIdle()
    {
        return ui::test::WaitUntil([&] { return !m_dlg->IsCaptureRunning(); }, std::chrono::seconds(90));
    }

    // The (wParam, lParam) pairs of WM_WIDEFIELD_COMMAND sent to the main window so far.
    std::vector<std::pair<long long, long long>> PanelCommands()
    {
        std::vector<std::pair<long long, long long>> out;
        for (const auto& call : m_services.CallsOf("SendMainMessage"))
            if (call.args.size() == 3 && call.args[0] == WM_WIDEFIELD_COMMAND)
                out.emplace_back(call.args[1], call.args[2]);
        return out;
    }

    // Sees the store's debug traces (from whichever thread writes them); set before Open.
    std::function<void(const char*)> m_trace;
    std::string m_temp;
    std::string m_frames;
    acqtest::RecordingOwner m_deviceOwner;
    std::unique_ptr<MicroscopeControl> m_mic;
    CameraControl m_camera;
    CExperimentDoc m_doc;
    PanelServicesDouble m_services;
    std::unique_ptr<HostDouble> m_hostDouble;
    std::unique_ptr<HostWnd> m_host;
    std::unique_ptr<WideFieldDlg> m_dlg;
};

} // namespace wfviewtest
