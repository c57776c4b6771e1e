// One time-lapse round of 99 points x 3 channels x 1 plane at 800 x 600 on the simulated snapshot
// head (manual clock), after 1, 100 and 1000 recorded rounds: rounds per second, the share of a
// round that saving the experiment file and writing the planes take (each timed again on its own
// right after the round, on the same data), and the round against a raw write of its 297 planes.
// Runs in a private sandbox, offscreen.
#include "ComRegistration.h"
#include "LiveDlg.h"
#include "TestSandbox.h"
#include "TevokDlg.h"

#include "PathUtil.h"
#include "Settings.h"

#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"
#include "win/Messages.h"
#include "win/Profile.h"
#include "win/StationPaths.h"
#include "win/Sync.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPoints = 99;
constexpr int kChannels = 3;

struct Servers {
    tevok::test::ScopedModuleRegistration param{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration mic{TEVOKMIC_MODULE};
    tevok::test::ScopedModuleRegistration cam{TEVOKCAM_MODULE};
    tevok::test::ScopedModuleRegistration grabber{TEVOK_GRABBER_MODULE};
    tevok::test::ScopedModuleRegistration mono{TEVOK_CVTEVOK8_MODULE};
    tevok::test::ScopedModuleRegistration quarrow{TEVOK_QUARROW_MODULE};
};

// The window on the snapshot head with the 99-point plan of an experiment of its own.
struct Station {
    Station()
    {
        clock->SetAutoAdvanceOnSleep(true);
        g_settings.Change([](AppSettings& s) { s.TEST_SIMULATION = 1; });
        const std::string file = win::StationSettingsFile();
        fs::create_directories(fs::path(file).parent_path());
        WritePrivateProfileString("SIMULATION", "Model", "7", file.c_str());
        WritePrivateProfileString("SIMULATION", "DishType", "1", file.c_str());
        CoInitialize(nullptr);
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        window = std::make_unique<TevokDlg>();
        window->Create(IDD_TEVOK_DIALOG, nullptr);
        if (LiveDlg* live = window->GetLivePanel()) {
            live->ShowWindow(SW_HIDE);
            live->StopLive();
        }
        folder = tevok::test::SandboxDir() + "/bench/";
        fs::create_directories(folder + "round");
        window->m_docRun.info.filePath = folder + "round.cex";
        auto lists = window->m_docRun.Lists();
        for (int p = 0; p < kPoints; ++p) {
            CPointInfo point;
            point.pointX = 1000 * (p % 10);
            point.pointY = 1000 * (p / 10);
            for (int c = 1; c <= kChannels; ++c) {
                CObCondition condition;
                condition.filter = c;
                condition.zStack.Add(CZStackEntry(0));
                point.conditions.Add(condition);
            }
            lists->points.Add(point);
        }
        CTimeLapseSetting block;
        block.interval = 600;
        block.rounds = 100000;
        lists->timeLapseSettings.Add(block);
    }
    ~Station()
    {
        window->DestroyWindow();
        window.reset();
        ui::RemoveResources(&ProgramResources());
        CoUninitialize();
    }

    void Round()
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            CoInitialize(nullptr);
            window->PrepareRound(0);
            window->CaptureRound(0);
            CoUninitialize();
            done = true;
            ::PostMessage(window->m_hWnd, WM_NULL, 0, 0);
        });
        MSG msg;
        while (!done) {
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            if (!done)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
        }
        worker.join();
    }

    // Copies of the last round until `count` are recorded; their planes are not written.
    void GrowTo(int count)
    {
        auto lists = window->m_docRun.Lists();
        while (lists->rounds.GetSize() < count)
            lists->rounds.Add(lists->rounds[lists->rounds.GetSize() - 1]);
    }

    Servers servers;
    std::shared_ptr<win::ManualClock> clock = std::make_shared<win::ManualClock>();
    win::ScopedClock scoped{clock};
    std::unique_ptr<TevokDlg> window;
    std::string folder;
};

// One station for every argument, ended by main before the toolkit and the sandbox go.
std::unique_ptr<Station> g_station;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The round's planes written again, one WriteRound per point as the round does.
double WritePlanesSeconds(TevokDlg& window, int round)
{
    CIcsImageFile ics(&window.m_docRun);
    for (int c = 1; c <= kChannels; ++c)
        ics.GetBufferSlot(1, c).assign(800 * 600, static_cast<std::uint16_t>(c << 8));
    const auto start = Clock::now();
    for (int p = 1; p <= kPoints; ++p)
        ics.WriteRound(round, p, 1, 0);
    return Seconds(start);
}

double RawWriteSeconds(const std::string& path)
{
    std::vector<std::uint16_t> plane(800 * 600 * kChannels, 0x1234);
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int p = 0; p < kPoints && fd >= 0; ++p)
        if (::write(fd, plane.data(), plane.size() * 2) < 0)
            break;
    if (fd >= 0)
        ::close(fd);
    const double seconds = Seconds(start);
    ::unlink(path.c_str());
    return seconds;
}

void BM_RoundAfterRecordedRounds(benchmark::State& state)
{
    std::unique_ptr<Station>& station = g_station;
    if (!station) {
        station = std::make_unique<Station>();
        station->Round();
    }
    station->GrowTo(static_cast<int>(state.range(0)));
    double round = 0, save = 0, planes = 0, raw = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        station->Round();
        round += Seconds(start);
        int recorded = 0;
        {
            auto lists = station->window->m_docRun.Lists();
            recorded = lists->rounds.GetSize();
        }
        const auto saving = Clock::now();
        station->window->m_docRun.SaveExperiment(station->window->m_docRun.info.filePath, 1);
        save += Seconds(saving);
        planes += WritePlanesSeconds(*station->window, recorded);
        raw += RawWriteSeconds(station->folder + "raw.bin");
    }
    state.counters["rounds_per_s"] = round > 0 ? state.iterations() / round : 0;
    state.counters["save_share"] = round > 0 ? save / round : 0;
    state.counters["planes_share"] = round > 0 ? planes / round : 0;
    state.counters["round_over_raw"] = raw > 0 ? round / raw : 0;
}
BENCHMARK(BM_RoundAfterRecordedRounds)->Arg(1)->Arg(100)->Arg(1000)->Iterations(2)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    tevok::test::EnterSandbox();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_station.reset();
    benchmark::Shutdown();
    tevok::test::LeaveSandbox();
    return 0;
}
