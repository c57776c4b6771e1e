// Start-up of the main window on the simulated station up to the first live frame on screen, next
// to creating and connecting the two device servers alone (the part of the start-up the servers
// take). The ratio counter is the start-up time over the servers' time. Runs in a private sandbox,
// offscreen.
#include "ComRegistration.h"
#include "LiveDlg.h"
#include "TestSandbox.h"
#include "TevokDlg.h"

#include "PathUtil.h"
#include "Settings.h"

#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"
#include "win/Profile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Switches the settings to simulation and writes the simulated devices' entries into the ini file.
// The folder is made first because writing a profile string does not create missing folders. Both
// benchmarks call it before they create a device.
void SimulateStation()
{
    g_settings.Change([](AppSettings& s) { s.TEST_SIMULATION = 1; });
    const std::string file = GetIniFilePath();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WritePrivateProfileString("SIMULATION", "Model", "21", file.c_str());
    WritePrivateProfileString("SIMULATION", "DishType", "1", file.c_str());
}

// Keeps the modules registered for as long as the object lives. Each benchmark declares it first,
// so the registrations are undone last, after CoUninitialize.
struct Servers {
    tevok::test::ScopedModuleRegistration param{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration mic{TEVOKMIC_MODULE};
    tevok::test::ScopedModuleRegistration cam{TEVOKCAM_MODULE};
    tevok::test::ScopedModuleRegistration grabber{TEVOK_GRABBER_MODULE};
    tevok::test::ScopedModuleRegistration mono{TEVOK_CVTEVOK8_MODULE};
    tevok::test::ScopedModuleRegistration quarrow{TEVOK_QUARROW_MODULE};
};

// Mean seconds per pass, left here by the servers benchmark for the start-up benchmark to divide
// by.
double g_serversSeconds = 0;

void BM_CreateAndConnectServers(benchmark::State& state)
{
    Servers servers;
    SimulateStation();
    CoInitialize(nullptr);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            // The results of these calls are not looked at one by one; the two connected flags
            // tested below decide. The block also ends the controls' lives before the clock is
            // read, so tearing them down is part of the measured time.
            CameraControl camera;
            MicroscopeControl microscope;
            camera.Create();
            camera.Connect();
            microscope.Create();
            microscope.Connect();
            if (!camera.m_bConnected || !microscope.m_bConnected) {
                state.SkipWithError("the simulated devices did not connect");
                break;
            }
        }
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    g_serversSeconds = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["ms"] = g_serversSeconds * 1000;
    // A delay of 0 asks COM to unload idle server libraries at once, while COM is still
    // initialised, so they do not linger into the next benchmark.
    CoFreeUnusedLibrariesEx(0, 0);
    CoUninitialize();
}

void BM_StartUpToFirstLiveFrame(benchmark::State& state)
{
    Servers servers;
    SimulateStation();
    CoInitialize(nullptr);
    // Toolkit and resources are set up outside the timed loop, and the resources must be in place
    // before the dialog is created from its identifier.
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = std::make_unique<TevokDlg>();
        window->Create(IDD_TEVOK_DIALOG, nullptr);
        window->ShowWindow(SW_SHOW);
        LiveDlg* live = window->GetLivePanel();
        // A missing live panel fails at once through the short circuit; otherwise a frame has 20
        // seconds to appear.
        if (!live || !ui::test::WaitUntil([&] { return live->HasShownFrame(); }, std::chrono::seconds(20))) {
            state.SkipWithError("no live frame");
            window->DestroyWindow();
            break;
        }
        // The time is taken before the window is destroyed, so closing it is not counted as
        // start-up.
        total += std::chrono::duration<double>(Clock::now() - start).count();
        window->DestroyWindow();
        window.reset();
    }
    const double seconds = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["ms"] = seconds * 1000;
    // Left out when the servers benchmark did not run, for instance under a filter. With 0.2 s for
    // the servers and 0.5 s for the start-up the ratio is 2.5.
    if (g_serversSeconds > 0)
        state.counters["ratio"] = seconds / g_serversSeconds;
    ui::RemoveResources(&ProgramResources());
    CoFreeUnusedLibrariesEx(0, 0);
    CoUninitialize();
}

} // namespace

// This one has to be registered first: benchmarks run in this order, and the next one needs its
// result.
BENCHMARK(BM_CreateAndConnectServers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StartUpToFirstLiveFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    // Entered before any benchmark writes settings or registers a module, so those changes stay in
    // the sandbox.
    tevok::test::EnterSandbox();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tevok::test::LeaveSandbox();
    return 0;
}
