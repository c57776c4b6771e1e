// Repaint of the wide-field mosaic: the view's whole paint (tiles, grid, browse area, stage) of a
// 15 x 20 grid whose 300 cells hold 800 x 600 tiles, into an 800 x 600 memory DC, at fit and at
// zoom 2000. The ratio counter is the paint's time over a memcpy of the view's 800 x 600 x 32-bit
// pixels. Offscreen, against the panels' main-window double; nothing is cached to disk.
#include "PanelServicesDouble.h"
#include "WideFieldDlg.h"

#include "Settings.h"

#include "res/ResourceTables.h"
#include "ui/TestDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrameWidth = 1600;
constexpr int kFrameHeight = 1200;
constexpr std::size_t kViewBytes = std::size_t(widefield::kViewWidth) * widefield::kViewHeight * 4;

class BenchFrames : public widefield::TileDevices {
public:
    bool MoveToTile(int, int, int, bool) override { return true; }
    bool CaptureImage(int, widefield::TileFrame& frame) override
    {
        frame.samples.resize(std::size_t(kFrameWidth) * kFrameHeight);
        for (std::size_t i = 0; i < frame.samples.size(); ++i)
            frame.samples[i] = std::uint16_t(((i * 37 + m_seed) & 0xFF) << 8);
        ++m_seed;
        frame.width = kFrameWidth;
        frame.height = kFrameHeight;
        frame.bytes = long(frame.samples.size() * 2);
        return true;
    }

private:
    std::size_t m_seed = 0;
};

// One view with every cell captured, made once for all runs.
struct Mosaic {
    Mosaic()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // A TEMP that does not exist: the store then caches nothing.
        g_settings.Change([](AppSettings& s) {
            s.TEMP = "/nonexistent-widefield-bench/";
            s.WIDEFIELD.clear();
        });
        dlg = std::make_unique<WideFieldDlg>();
        dlg->m_pMainDlg = &services;
        dlg->m_storeOptions.memoryBudget = std::uint64_t(1) << 40;
        dlg->m_storeOptions.trace = [](const char*) {};
        ok = dlg->Create(IDD_WIDEFIELD, nullptr) != FALSE;
        if (!ok)
            return;
        const widefield::GridLayout& layout = dlg->Layout();
        BenchFrames frames;
        for (int c = 0; c < layout.columns; ++c)
            for (int r = 0; r < layout.rows; ++r) {
                ok =
                    ok && dlg->Store().CaptureTileChannel(frames, c, r, 1, nullptr) == widefield::CaptureResult::Stored;
                dlg->Store().SetCellState(c, r, 2);
            }
        cells = layout.columns * layout.rows;
    }
    ~Mosaic()
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
    }

    PanelServicesDouble services;
    std::unique_ptr<WideFieldDlg> dlg;
    bool ok = false;
    int cells = 0;
};

Mosaic& TheMosaic()
{
    static Mosaic mosaic;
    return mosaic;
}

double MemcpyViewSeconds(int copies)
{
    std::vector<unsigned char> from(kViewBytes, 0x5A);
    std::vector<unsigned char> to(kViewBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) {
        from[std::size_t(i) % kViewBytes] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), kViewBytes);
        benchmark::DoNotOptimize(to.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / copies;
}

void BM_RepaintMosaic(benchmark::State& state)
{
    Mosaic& mosaic = TheMosaic();
    if (!mosaic.ok) {
        state.SkipWithError("the view could not be made and filled");
        return;
    }
    mosaic.dlg->SetZoom(static_cast<int>(state.range(0)));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, widefield::kViewWidth, widefield::kViewHeight);
    CBitmap* old = dc.SelectObject(&bitmap);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mosaic.dlg->PaintView(dc);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    dc.SelectObject(old);
    const double perPaint = seconds / static_cast<double>(state.iterations());
    state.counters["paint_ms"] = perPaint * 1000.0;
    state.counters["over_memcpy"] = perPaint / MemcpyViewSeconds(200);
    state.counters["cells"] = mosaic.cells;
}
BENCHMARK(BM_RepaintMosaic)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
