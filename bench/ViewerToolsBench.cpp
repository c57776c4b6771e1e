// The capture strip and the display editors at 1600 x 1200, run by hand (build/bin/ViewerToolsBench):
// - a capture to its thumbnail (AddCapturedImage: the record, the thumbnail, the strip's column);
// - opening the tone-curve dialog over a pane image (copy, histogram, preview, curve editor);
// - the three-channel dialog's composite of Ph, FL1 and FL2;
// each with its ratio to a memcpy of the frames it starts from (one frame; three for the composite);
// - the save's numbering scan of a folder holding 9999 numbered files (of the saved name, or of another).
#include "CaptureStripDlg.h"
#include "CapturedImageSave.h"
#include "MixedToneCurveDlg.h"
#include "ToneCurveDlg.h"

#include "model/ExperimentDoc.h"
#include "res/CaptureStripResourceIds.h"
#include "res/EditorResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include "imaging/CxImage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

using Clock = std::chrono::steady_clock;

std::vector<std::uint16_t> MakeFrame(int seed)
{
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>(((i * 37 + static_cast<std::size_t>(seed) * 101) & 0xFFF) << 4);
    return frame;
}

// Seconds of one memcpy of `bytes`, the best of a few.
double MemcpySeconds(std::size_t bytes)
{
    std::vector<char> source(bytes, 1);
    std::vector<char> target(bytes);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void SetRatio(benchmark::State& state, double seconds, std::size_t bytes)
{
    if (state.iterations() > 0)
        state.counters["ratio_to_memcpy"] = seconds / static_cast<double>(state.iterations()) / MemcpySeconds(bytes);
}

class BenchHost : public CaptureStripHost {
public:
    void GetCapturePlace(int& x, int& y, int& z, int& well) override
    {
        x = 1000;
        y = 2000;
        z = -300;
        well = 0;
    }
    CObCondition GetLiveCondition() override
    {
        CObCondition c;
        c.objective = 1;
        c.filter = 2;
        c.resolution = 2;
        return c;
    }
    void GetLivePalette(RGBQUAD palette[256]) override
    {
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{0, static_cast<BYTE>(i), 0, 0};
    }
    void MoveToDishPosition(int, int, int, int, int) override { }
    void AnnotateStill(CxImage&, const CCaptureImage&) override { }
    void OpenFolder(const std::string&) override { }
};

void BM_CaptureToThumbnail(benchmark::State& state)
{
    CWnd window;
    window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 860, 200, nullptr, 0);
    CExperimentDoc doc;
    BenchHost host;
    CCaptureStripDlg strip(&window);
    strip.m_pDocument = &doc;
    strip.m_pHost = &host;
    if (!strip.Create(IDD_CAPTURE_STRIP, &window)) {
        state.SkipWithError("the strip was not made");
        return;
    }
    strip.ShowWindow(SW_SHOW);
    const auto frame = MakeFrame(1);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        strip.AddCapturedImage(kWidth, kHeight, frame.data(), frame.size() * 2);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        // Keeps the strip short: a long one would measure the list, not the capture.
        state.PauseTiming();
        strip.SelectAll();
        strip.DeleteSelected(FALSE);
        state.ResumeTiming();
    }
    SetRatio(state, seconds, frame.size() * 2);
    strip.DestroyWindow();
    window.DestroyWindow();
}

void BM_OpenToneCurveDialog(benchmark::State& state)
{
    CWnd window;
    window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 860, 600, nullptr, 0);
    std::vector<BYTE> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>(i * 7);
    CxImage image;
    image.CreateFromY8BottomToTop(kWidth, kHeight, pixels.data());
    TransformParam tone;
    tone.Histogram = 1;
    tone.HistogramLow = 30;
    tone.HistogramHigh = 200;
    const CSize frame(kWidth, kHeight);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        CToneCurveDlg dlg(&window);
        dlg.SetToneRange(tone);
        dlg.SetImage(&image, &frame);
        dlg.Create(IDD_TONE_CURVE, &window);
        dlg.ShowWindow(SW_SHOW);
        dlg.UpdateWindow();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        dlg.DestroyWindow();
    }
    SetRatio(state, seconds, static_cast<std::size_t>(kWidth) * kHeight * 2);
    window.DestroyWindow();
}

void BM_ThreeChannelSynthesis(benchmark::State& state)
{
    CWnd window;
    window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 800, nullptr, 0);
    CExperimentDoc doc;
    CChannelToneCurveDlg dlg(&window);
    dlg.SetDocument(&doc);
    std::vector<std::uint16_t> frames[3] = {MakeFrame(1), MakeFrame(2), MakeFrame(3)};
    for (int c = 0; c < 3; ++c) {
        TransformParam tone;
        tone.Histogram = 1;
        tone.HistogramLow = 20 + c * 10;
        tone.HistogramHigh = 220 - c * 10;
        dlg.SetChannelToneRange(c + 1, tone);
        dlg.SetChannelImage(c + 1, kWidth, kHeight, frames[c].data(), frames[c].size());
    }
    if (!dlg.Create(IDD_CHANNEL_TONE_CURVE, &window)) {
        state.SkipWithError("the dialog was not made");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        dlg.Synthesize();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    SetRatio(state, seconds, frames[0].size() * 2 * 3);
    dlg.DestroyWindow();
    window.DestroyWindow();
}

// Arg 0: the folder holds cell_0001 .. cell_9999 (the highest is found first); arg 1: it holds 9999
// numbered files of another name, so every number is looked up.
void BM_NumberingScanAmong9999(benchmark::State& state)
{
    const std::string others = state.range(0) == 0 ? "cell" : "other";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tevok-numbering-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int n = 1; n <= kCaptureNumberLimit; ++n)
        std::ofstream(folder / NumberedCaptureName(others, n, "tif")).put('x');
    const std::string path = folder.string() + "/";
    for (auto _ : state)
        benchmark::DoNotOptimize(FirstCaptureNumber(path, "cell", "tif"));
    state.counters["files"] = kCaptureNumberLimit;
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_CaptureToThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToneCurveDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeChannelSynthesis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberingScanAmong9999)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::test::StartToolkit();
    ui::InstallResources(&ProgramResources());
    // Nothing in a measurement waits for a person.
    ui::ScopedTestAnswerer answers;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
