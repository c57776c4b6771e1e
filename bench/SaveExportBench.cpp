// The save dialogs' workers end to end, run by hand (build/bin/SaveExportBench): the ICS/IDS save of
// 99 points x 3 channels x 100 rounds, and the manual-stack export of 4 points x 3 channels x 3 planes
// x 100 rounds. The frame size is a parameter (reported; the default is small so the disk holds the
// image sets). Reported: bytes written per second, against a plain read/write copy of the same bytes,
// and the status window's share of the time (the same save run again without a status window).
#include "IcsSaveDlg.h"
#include "ManualStackDlg.h"

#include "RecordingServices.h"
#include "Settings.h"
#include "StatusMessageWnd.h"
#include "TestSandbox.h"

#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"
#include "res/ManualStackResourceIds.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT WM_BENCH_START = WM_APP + 79;
constexpr int kRounds = 100;

struct Shape {
    int points;
    int planes;
};
constexpr Shape kIcsShape{99, 1};
constexpr Shape kManShape{4, 3};

std::string BenchFolder(const Shape& shape, int width, int height)
{
    return tevok::test::SandboxDir() + "/save-bench/" + std::to_string(shape.points) + "p" +
        std::to_string(shape.planes) + "z_" + std::to_string(width) + "x" + std::to_string(height) + "/";
}

// Ph, FL1 and FL2 of every point on objective 1, 100 rounds a minute apart, in real image sets.
class BenchExperiment {
public:
    BenchExperiment(const Shape& shape, int width, int height) : m_folder(BenchFolder(shape, width, height))
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder + "set");
        doc.info.filePath = m_folder + "set.cex";
        {
            auto lists = doc.Lists();
            for (int p = 0; p < shape.points; ++p) {
                CPointInfo info;
                info.selected = 1;
                for (int ch = 1; ch <= 3; ++ch) {
                    CObCondition c;
                    c.objective = 1;
                    c.filter = ch;
                    c.width = width;
                    c.height = height;
                    for (int z = 0; z < shape.planes; ++z)
                        c.zStack.Add(CZStackEntry(z * 100));
                    info.conditions.Add(c);
                    info.tones.Add(TransformParam());
                    info.mixTones.Add(TransformParam());
                }
                lists->points.Add(info);
            }
            for (int r = 0; r < kRounds; ++r) {
                CRoundInfo round;
                round.roundStartTime = r * 60;
                for (int p = 0; p < shape.points; ++p) {
                    CRoundPoint rp;
                    for (const CObCondition& c : lists->points[p].conditions) {
                        CRoundImage image;
                        image.condition = c;
                        image.filename = "set\\set_" + std::to_string(p + 1) + "_20";
                        rp.images.Add(image);
                    }
                    round.points.Add(rp);
                }
                lists->rounds.Add(round);
            }
        }
        CIcsImageFile::Frame frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int r = 1; r <= kRounds && m_ok; ++r)
            for (int p = 1; p <= shape.points && m_ok; ++p)
                for (int z = 1; z <= shape.planes && m_ok; ++z) {
                    CIcsImageFile ics(&doc);
                    for (int ch = 1; ch <= 3; ++ch) {
                        for (std::size_t i = 0; i < frame.size(); ++i)
                            frame[i] = static_cast<std::uint16_t>(
                                ((i * 37 + static_cast<std::size_t>(r * 101 + p + ch)) & 0xFFF) << 4);
                        ics.GetBufferSlot(1, ch) = frame;
                    }
                    m_ok = ics.WriteRound(r, p, z, 0) == 1;
                }
    }

    bool Ok() const { return m_ok; }
    std::string Out() const { return m_folder + "out/"; }

    CExperimentDoc doc;

private:
    std::string m_folder;
    bool m_ok = true;
};

BenchExperiment& Experiment(const Shape& shape, int width, int height)
{
    static std::map<std::tuple<int, int, int, int>, std::unique_ptr<BenchExperiment>> sets;
    auto& set = sets[{shape.points, shape.planes, width, height}];
    if (!set)
        set = std::make_unique<BenchExperiment>(shape, width, height);
    return *set;
}

// Fills the dialog, presses its save button and waits for the worker; a refused save closes it.
void SaveAndWait(CSaveWorkerDialog& dlg, int saveId, const std::function<void(CSaveWorkerDialog&)>& fill)
{
    fill(dlg);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(saveId, BN_CLICKED), 0);
    ui::test::WaitUntil(
        [&dlg] {
            ui::test::Flush();
            return !dlg.IsWorkerRunning();
        },
        std::chrono::hours(4));
    if (dlg.m_nModalResult == -1)
        dlg.EndDialog(IDCANCEL);
}

class DrivenIcs : public CIcsSaveDlg {
public:
    std::function<void(CSaveWorkerDialog&)> fill;
    BOOL OnInitDialog() override
    {
        CIcsSaveDlg::OnInitDialog();
        PostMessage(WM_BENCH_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        SaveAndWait(*this, IDC_SAVE_START, fill);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrivenIcs, CIcsSaveDlg)
ON_MESSAGE(WM_BENCH_START, OnStart)
END_MESSAGE_MAP()

class DrivenMan : public CManExportDlg {
public:
    std::function<void(CSaveWorkerDialog&)> fill;
    BOOL OnInitDialog() override
    {
        CManExportDlg::OnInitDialog();
        PostMessage(WM_BENCH_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        SaveAndWait(*this, IDC_MAN_SAVE, fill);
        return 0;
    }

protected:
    int ViewerObjective() override { return 1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrivenMan, CManExportDlg)
ON_MESSAGE(WM_BENCH_START, OnStart)
END_MESSAGE_MAP()

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

// Seconds to copy these files with plain read and write calls into a folder.
double CopySeconds(const std::vector<std::string>& files, const std::string& folder)
{
    fs::create_directories(folder);
    std::vector<char> buffer(1 << 20);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int in = ::open(files[i].c_str(), O_RDONLY);
        const int out = ::open((folder + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = in >= 0 && out >= 0;
        for (ssize_t n = 0; ok && (n = ::read(in, buffer.data(), buffer.size())) > 0;)
            ok = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        if (!ok)
            return 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(folder);
    return seconds;
}

enum class Kind { Ics, ManualStack };

// One save through its dialog; the seconds from "Save" to the dialog's end, and whether it succeeded.
double RunSave(Kind kind, BenchExperiment& set, RecordingServices& services, bool& succeeded)
{
    fs::remove_all(set.Out());
    fs::create_directories(set.Out());
    g_settings.Change([&set](AppSettings& s) {
        s.TIMELAPSE = set.Out();
        s.MAN = set.Out();
    });
    ui::ScopedTestAnswerer answerer;
    INT_PTR result = IDCANCEL;
    Clock::time_point start;
    const auto named = [&start](int id) {
        return [&start, id](CSaveWorkerDialog& dlg) {
            dlg.SetDlgItemText(id, "bench");
            start = Clock::now();
        };
    };
    if (kind == Kind::Ics) {
        DrivenIcs dlg;
        dlg.m_pDocument = &set.doc;
        dlg.m_pServices = &services;
        dlg.fill = named(IDC_SAVE_FILENAME);
        result = dlg.DoModal();
    } else {
        DrivenMan dlg;
        dlg.m_pDocument = &set.doc;
        dlg.m_pServices = &services;
        dlg.fill = named(IDC_MAN_FILENAME);
        result = dlg.DoModal();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    succeeded = result == IDOK && answerer->MessageTexts() == std::vector<std::string>{"Save succeeded."};
    return seconds;
}

// range(0) x range(1): frame size.
void RunBench(benchmark::State& state, Kind kind, const Shape& shape)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    BenchExperiment& set = Experiment(shape, width, height);
    if (!set.Ok()) {
        state.SkipWithError("the experiment could not be built");
        return;
    }
    const AppSettings saved = *g_settings.Snapshot();
    CWnd main;
    main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 1000, 800, nullptr, 0);
    CStatusMessageDlg status{nullptr};
    status.Create(IDD_STATUS_MESSAGE, &main);
    RecordingServices services;
    services.answers["GetMode"] = kModeAcquired;
    services.acquired = &set.doc;

    double withStatus = 0, without = 0;
    std::uintmax_t bytes = 0;
    double copy = 0;
    std::size_t files = 0;
    for (auto _ : state) {
        bool plain = false, shown = false;
        services.status = nullptr;
        without = RunSave(kind, set, services, plain);
        services.status = &status;
        withStatus = RunSave(kind, set, services, shown);
        if (!plain || !shown) {
            state.SkipWithError("the save did not succeed");
            break;
        }
        const std::vector<std::string> written = FilesUnder(set.Out());
        files = written.size();
        bytes = 0;
        for (const std::string& f : written)
            bytes += fs::file_size(f);
        copy = CopySeconds(written, set.Out() + "../copy/");
    }
    status.DestroyWindow();
    main.DestroyWindow();
    g_settings.Change([&saved](AppSettings& s) { s = saved; });
    fs::remove_all(set.Out());

    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["files"] = static_cast<double>(files);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bytes_per_s"] = withStatus > 0 ? static_cast<double>(bytes) / withStatus : 0;
    state.counters["copy_bytes_per_s"] = copy > 0 ? static_cast<double>(bytes) / copy : 0;
    // The save's bytes per second over the plain copy's: 1 would mean saving costs no more than
    // copying the bytes it writes.
    state.counters["vs_copy"] = withStatus > 0 ? copy / withStatus : 0;
    // The part of the save's time the status window takes: the same save without it, compared.
    state.counters["status_share"] = withStatus > 0 ? std::max(0.0, (withStatus - without) / withStatus) : 0;
}

void BM_IcsSave(benchmark::State& state) { RunBench(state, Kind::Ics, kIcsShape); }
void BM_ManualStackExport(benchmark::State& state) { RunBench(state, Kind::ManualStack, kManShape); }

} // namespace

// Frame size: the small default keeps the image sets near 200 MB; add {640, 480} or {1600, 1200}
// by hand when the disk holds them (about 5.5 GB and 34 GB for the ICS save's set and its copy).
BENCHMARK(BM_IcsSave)->Args({64, 48})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManualStackExport)->Args({64, 48})->Args({320, 240})->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    tevok::test::EnterSandbox();
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ui::RemoveResources(&ProgramResources());
    tevok::test::LeaveSandbox();
    return 0;
}
