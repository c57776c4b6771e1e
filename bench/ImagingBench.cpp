// Cost of turning a 1600 x 1200 camera frame into an 8-bit display image with a palette, next to a
// plain memcpy of the same frame; the display path runs once per frame and channel. Run by hand:
// build/bin/ImagingBench.
#include "imaging/CxImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kWidth = 1600;
constexpr DWORD kHeight = 1200;

std::vector<WORD> Frame16()
{
    std::vector<WORD> frame(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<WORD>((i * 37) & 0xFFF0);
    return frame;
}

std::vector<BYTE> Frame8()
{
    std::vector<BYTE> frame(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<BYTE>(i * 37);
    return frame;
}

// A false-colour palette, as the display sets one per channel.
std::vector<RGBQUAD> Palette()
{
    std::vector<RGBQUAD> pal(256);
    for (int i = 0; i < 256; ++i)
        pal[i] = RGBQUAD{static_cast<BYTE>(i / 2), static_cast<BYTE>(i), 0, 0};
    return pal;
}

template <typename T> void CopyFrame(benchmark::State& state, const std::vector<T>& frame)
{
    std::vector<T> target(frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size() * sizeof(T));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size() * sizeof(T)));
}

// The baselines: the 16-bit frame (what the conversion reads) and an 8-bit frame (what it writes).
void BM_MemcpyFrame16(benchmark::State& state) { CopyFrame(state, Frame16()); }
void BM_MemcpyFrame8(benchmark::State& state) { CopyFrame(state, Frame8()); }

void BM_ComposeY16WithPalette(benchmark::State& state)
{
    const auto frame = Frame16();
    const auto pal = Palette();
    CxImage image;
    for (auto _ : state) {
        if (!image.CreateFromY16TopToBottom(kWidth, kHeight, frame.data()))
            state.SkipWithError("conversion failed");
        image.SetPalette(pal.data(), 256);
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size() * sizeof(WORD)));
}

void BM_ComposeY8WithPalette(benchmark::State& state)
{
    const auto frame = Frame8();
    const auto pal = Palette();
    CxImage image;
    for (auto _ : state) {
        if (!image.CreateFromY8TopToBottom(kWidth, kHeight, frame.data()))
            state.SkipWithError("conversion failed");
        image.SetPalette(pal.data(), 256);
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

// An 8-bit image as its own source, as the display halves its view in place.
void BM_HalfInPlace(benchmark::State& state)
{
    const auto frame = Frame8();
    CxImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image.CreateFromY8TopToBottom(kWidth, kHeight, frame.data());
        state.ResumeTiming();
        if (!image.Half2(image))
            state.SkipWithError("half failed");
        benchmark::DoNotOptimize(image.GetBits());
    }
}

} // namespace

BENCHMARK(BM_MemcpyFrame16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeY16WithPalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeY8WithPalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HalfInPlace)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
