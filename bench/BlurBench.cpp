// Cost of the blur correction engine on 1600 x 1200 frames: one round's drift estimate (one plane,
// one channel; the time includes reading the round's reference plane twice and writing its crop)
// with the default settings and with 4 x 4 segments smoothed at sigma 1.5, each also as a ratio to
// an FFT phase correlation of the same two frames (plans made once); and a whole round of 3 channels
// x 5 planes beside a raw read of its frames and a write of its crops. Run by hand:
// build/bin/BlurBench.
#include "BlurCorrection.h"

#include <benchmark/benchmark.h>

#ifdef TEVOK_HAVE_FFTW3
#include <fftw3.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kDriftX = 3;
constexpr int kDriftY = -2;

std::uint32_t Hash(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Smoothed 12-bit noise, as a camera's cells look, moved by the drift from each round to the next.
std::uint16_t Sample(int round, int x, int y)
{
    x -= round * kDriftX;
    y -= round * kDriftY;
    return std::uint16_t((Hash(x, y) & 0xFFF) / 2 + (Hash(x + 1, y + 1) & 0xFFF) / 2);
}

std::string WorkDir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/blurbench.XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// `rounds` rounds of `planes` planes of `channels` channels; each channel and plane offset a little.
void WriteSeries(const std::string& path, int rounds, int channels, int planes)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint8_t> frame(std::size_t(kWidth) * kHeight * channels * 2);
    for (int r = 0; r < rounds; ++r)
        for (int z = 0; z < planes; ++z) {
            std::size_t i = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < channels; ++c) {
                        const std::uint16_t v = std::uint16_t(Sample(r, x, y) + 4096 * c + 100 * z);
                        frame[i++] = std::uint8_t(v);
                        frame[i++] = std::uint8_t(v >> 8);
                    }
            out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
}

struct Workspace {
    std::string dir;
    Workspace() : dir(WorkDir()) { }
    ~Workspace()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

#ifdef TEVOK_HAVE_FFTW3
// Phase correlation of round 1 and round 2 of the series: two forward transforms, the normalised
// cross-power spectrum, one inverse transform and its peak.
class PhaseCorrelation {
public:
    PhaseCorrelation()
    {
        const int half = kWidth / 2 + 1;
        m_a = fftw_alloc_real(std::size_t(kWidth) * kHeight);
        m_b = fftw_alloc_real(std::size_t(kWidth) * kHeight);
        m_fa = fftw_alloc_complex(std::size_t(half) * kHeight);
        m_fb = fftw_alloc_complex(std::size_t(half) * kHeight);
        m_forwardA = fftw_plan_dft_r2c_2d(kHeight, kWidth, m_a, m_fa, FFTW_MEASURE);
        m_forwardB = fftw_plan_dft_r2c_2d(kHeight, kWidth, m_b, m_fb, FFTW_MEASURE);
        m_inverse = fftw_plan_dft_c2r_2d(kHeight, kWidth, m_fa, m_a, FFTW_MEASURE);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                m_frame1.push_back(Sample(0, x, y));
                m_frame2.push_back(Sample(1, x, y));
            }
    }
    ~PhaseCorrelation()
    {
        fftw_destroy_plan(m_forwardA);
        fftw_destroy_plan(m_forwardB);
        fftw_destroy_plan(m_inverse);
        fftw_free(m_a);
        fftw_free(m_b);
        fftw_free(m_fa);
        fftw_free(m_fb);
    }

    // The shift of round 2 against round 1, as an index of the correlation surface.
    std::size_t Run()
    {
        const std::size_t n = std::size_t(kWidth) * kHeight;
        for (std::size_t i = 0; i < n; ++i) {
            m_a[i] = m_frame2[i];
            m_b[i] = m_frame1[i];
        }
        fftw_execute(m_forwardA);
        fftw_execute(m_forwardB);
        const std::size_t bins = std::size_t(kWidth / 2 + 1) * kHeight;
        for (std::size_t i = 0; i < bins; ++i) {
            const std::complex<double> a(m_fa[i][0], m_fa[i][1]), b(m_fb[i][0], m_fb[i][1]);
            std::complex<double> p = a * std::conj(b);
            const double mag = std::abs(p);
            p = mag > 0 ? p / mag : 0.0;
            m_fa[i][0] = p.real();
            m_fa[i][1] = p.imag();
        }
        fftw_execute(m_inverse);
        std::size_t best = 0;
        for (std::size_t i = 1; i < n; ++i)
            if (m_a[i] > m_a[best])
                best = i;
        return best;
    }

    // Seconds of one run: the median of five.
    double Seconds()
    {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(Run());
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[2];
    }

private:
    double* m_a = nullptr;
    double* m_b = nullptr;
    fftw_complex* m_fa = nullptr;
    fftw_complex* m_fb = nullptr;
    fftw_plan m_forwardA{};
    fftw_plan m_forwardB{};
    fftw_plan m_inverse{};
    std::vector<double> m_frame1, m_frame2;
};

PhaseCorrelation& Fft()
{
    static PhaseCorrelation fft;
    return fft;
}

void BM_PhaseCorrelation(benchmark::State& state)
{
    PhaseCorrelation& fft = Fft();
    for (auto _ : state)
        benchmark::DoNotOptimize(fft.Run());
}
#else
void BM_PhaseCorrelation(benchmark::State& state)
{
    for (auto _ : state)
        state.SkipWithError("libfftw3 was not found when the benchmarks were built (libfftw3-dev); no FFT baseline");
}
#endif
BENCHMARK(BM_PhaseCorrelation)->Unit(benchmark::kMillisecond);

// One ProcessNext per iteration. The first round of an engine also grows its work buffers (fresh
// pages); it is run untimed, as are Initialize and the restart when the series is through.
void RunRounds(benchmark::State& state, int rounds, int channels, int planes, const std::string& settings,
               bool fftRatio)
{
    Workspace ws;
    if (ws.dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::ofstream(ws.dir + "/blur.ini") << "[BLUR_CORRECTION]\n" << settings;
    WriteSeries(ws.dir + "/in.ids", rounds, channels, planes);
    BlurCorrection engine;
    BlurCorrectionJob& job = engine.Job();
    job.settingsPath = ws.dir + "/blur.ini";
    job.inputPath = ws.dir + "/in.ids";
    job.outputPath = ws.dir + "/out.ids";
    job.channels = channels;
    job.planes = planes;
    job.rounds = rounds;
    job.width = kWidth;
    job.height = kHeight;
    const auto next = [&] {
        const int round = engine.RoundsDone();
        const int done = engine.ProcessNext();
        return done >= 0 && engine.Result().shiftX == round * kDriftX && engine.Result().shiftY == round * kDriftY;
    };
    double total = 0;
    for (auto _ : state) {
        if (engine.RoundsDone() == 0 || engine.RoundsDone() == rounds) {
            if (engine.Initialize() != 0 || !next()) {
                state.SkipWithError("Initialize or the first round failed");
                return;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ok = next();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (!ok) {
            state.SkipWithError("the drift was not found");
            return;
        }
    }
    if (!fftRatio || state.iterations() == 0)
        return;
#ifdef TEVOK_HAVE_FFTW3
    state.counters["vs_fft"] = total / double(state.iterations()) / Fft().Seconds();
#else
    std::fputs("BlurBench: libfftw3 missing at build time, no ratio to the FFT baseline\n", stderr);
#endif
}

void BM_DriftEstimate(benchmark::State& state, const std::string& settings)
{
    RunRounds(state, 6, 1, 1, settings, true);
}
BENCHMARK_CAPTURE(BM_DriftEstimate, defaults, std::string())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DriftEstimate, segments4_sigma1_5, std::string("SEGMENT_NUM=4\nG_SIGMA=1.5\n"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProcessNext3x5(benchmark::State& state) { RunRounds(state, 3, 3, 5, std::string(), false); }
BENCHMARK(BM_ProcessNext3x5)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the same round costs in file traffic alone: its 15 frames read, 15 crops written.
void BM_RawReadWrite3x5(benchmark::State& state)
{
    Workspace ws;
    if (ws.dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const int channels = 3, planes = 5, margin = 20;
    WriteSeries(ws.dir + "/in.ids", 2, channels, planes);
    const std::size_t frame = std::size_t(kWidth) * kHeight * channels * 2;
    const std::size_t crop = std::size_t(kWidth - 2 * margin) * (kHeight - 2 * margin) * channels * 2;
    std::vector<std::uint8_t> in(frame), out(crop);
    const int input = ::open((ws.dir + "/in.ids").c_str(), O_RDONLY);
    const int output = ::open((ws.dir + "/out.ids").c_str(), O_WRONLY | O_CREAT, 0644);
    for (auto _ : state) {
        for (int z = 0; z < planes; ++z) {
            benchmark::DoNotOptimize(::pread(input, in.data(), frame, off_t((planes + z) * frame)));
            benchmark::DoNotOptimize(::pwrite(output, out.data(), crop, off_t((planes + z) * crop)));
        }
    }
    ::close(input);
    ::close(output);
}
BENCHMARK(BM_RawReadWrite3x5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
