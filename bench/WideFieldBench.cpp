// Tiles into the wide-field store: a 1600 x 1200 x 16-bit frame becomes the halved 8-bit tile with its
// display palette, its cache file and the three-channel mix of its cell, next to a memcpy of the same
// frame. The ratio counter is tiles per second over memcpy frames per second. The cache folder is made
// in a private temporary folder and removed with the store.
#include "TileStore.h"
#include "TransformParam.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;

class BenchDevices : public widefield::TileDevices {
public:
    BenchDevices()
    {
        for (size_t i = 0; i < m_frame.size(); ++i)
            m_frame[i] = std::uint16_t((i * 37) & 0xFFF0);
    }
    bool MoveToTile(int, int, int, bool) override { return true; }
    bool CaptureImage(int, widefield::TileFrame& frame) override
    {
        frame.samples = m_frame; // the camera hands over a fresh buffer per frame
        frame.bytes = long(kFrameBytes);
        frame.width = kWidth;
        frame.height = kHeight;
        return true;
    }

private:
    std::vector<std::uint16_t> m_frame = std::vector<std::uint16_t>(size_t(kWidth) * kHeight);
};

double MemcpyFramesPerSecond(int frames)
{
    std::vector<unsigned char> from(kFrameBytes, 0x5A);
    std::vector<unsigned char> to(kFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        from[size_t(i) % kFrameBytes] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return frames / took.count();
}

std::string MakeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "widefield-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern + "/";
}

void BM_TilesIntoStore(benchmark::State& state)
{
    const std::string temp = MakeTempFolder();
    {
        widefield::TileStoreOptions options;
        options.layout = widefield::ChooseGridLayout(0, false);
        options.tempFolder = temp;
        options.memoryBudget = std::uint64_t(1) << 40;
        options.trace = [](const char*) {};
        widefield::TileStore store(std::move(options));
        TransformParam params[3];
        for (TransformParam& p : params)
            p.Pseudo = 1;
        const widefield::ChannelPalettes palettes =
            widefield::BuildChannelPalettes({&params[0], &params[1], &params[2]}, true);
        store.SetChannelMask(0x111, false, palettes);
        BenchDevices devices;

        int frame = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            // Cycles over the grid's cells; each frame completes a channel of its cell and rebuilds the mix.
            const int cell = (frame / 3) % widefield::kCellCount;
            const int channel = frame % 3 + 1;
            const int column = cell / widefield::kMaxRows;
            const int row = cell % widefield::kMaxRows;
            store.CaptureTileChannel(devices, column, row, channel, palettes.display[channel - 1]);
            store.SetCellState(column, row, 2);
            store.DeleteTileMixes(column, row);
            store.BuildMixedImage(column, row);
            ++frame;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double tilesPerSecond = frame / took.count();
        const double memcpyFps = MemcpyFramesPerSecond(200);
        state.counters["tiles_per_s"] = tilesPerSecond;
        state.counters["memcpy_fps"] = memcpyFps;
        state.counters["ratio"] = tilesPerSecond / memcpyFps;
        state.SetItemsProcessed(frame);
    }
    std::filesystem::remove_all(temp);
}

} // namespace

BENCHMARK(BM_TilesIntoStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

BENCHMARK_MAIN();
