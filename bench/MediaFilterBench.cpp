// Cost of the display filter's transform of a 1600 x 1200 Y8 frame into RGB24, next to a memcpy of
// the same frame (the "vs_memcpy" counter is the ratio). Run by hand: build/bin/MediaFilterBench.
#include "MonoTransform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr LONG kWidth = 1600;
constexpr LONG kHeight = 1200;

std::vector<BYTE> FrameY8()
{
    std::vector<BYTE> frame(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<BYTE>(i * 37);
    return frame;
}

// The settings the live view uses most: saturation marks over a stretched window.
MonoSettings DisplaySettings()
{
    MonoSettings s;
    s.Saturation = 1;
    s.SaturationThreshold = 250;
    s.Histogram = 1;
    s.HistogramLow = 20;
    s.HistogramHigh = 200;
    return s;
}

void BM_MemcpyFrameY8(benchmark::State& state)
{
    const auto frame = FrameY8();
    std::vector<BYTE> target(frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_MonoTransformY8ToRgb24(benchmark::State& state)
{
    const auto frame = FrameY8();
    const MonoSettings settings = DisplaySettings();
    const MonoTables tables = BuildMonoTables(settings);
    std::vector<BYTE> out(MonoOutputStride(kWidth) * kHeight);
    std::vector<BYTE> copy(frame.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration transformTime{}, copyTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TransformMonoFrame(frame.data(), frame.size(), out.data(), out.size(), kWidth, kHeight, 0,
                           settings.UsesTables(), tables);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
        transformTime += t1 - t0;
        copyTime += Clock::now() - t1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
    if (copyTime.count() > 0)
        state.counters["vs_memcpy"] = static_cast<double>(transformTime.count()) / copyTime.count();
}

} // namespace

BENCHMARK(BM_MemcpyFrameY8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonoTransformY8ToRgb24)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
