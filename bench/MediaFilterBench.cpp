// Cost of the display filter's transform of a 1600 x 1200 Y8 frame into RGB24, next to a memcpy of
// the same frame (the "vs_memcpy" counter is the ratio); and frames per second through the
// simulation's graph source -> Smart Tee -> grabber (-> null renderer) at 1600 x 1200, with the
// stream clock sped up so that only the work per frame counts. Run by hand: build/bin/MediaFilterBench.
#include "MonoTransform.h"
#include "QuarrowSource.h"
#include "SampleGrabber.h"

#include "com/Com.h"
#include "win/Clock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr LONG kWidth = 1600;
constexpr LONG kHeight = 1200;

// The byte cast wraps the ramp: i = 7 gives 259, stored as 3. As 37 is odd, every run of 256
// pixels holds all 256 grey values, so the transform meets both marked and unmarked pixels.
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

// Times the transform and a memcpy of its input side by side in each pass, so both see the same
// machine load.
void BM_MonoTransformY8ToRgb24(benchmark::State& state)
{
    const auto frame = FrameY8();
    const MonoSettings settings = DisplaySettings();
    // Built once outside the loop, so only the work per frame is measured.
    const MonoTables tables = BuildMonoTables(settings);
    // The rows are laid out by the transform's own stride. 1600 RGB24 pixels need 4800 bytes,
    // three times the Y8 row that the memcpy moves.
    std::vector<BYTE> out(MonoOutputStride(kWidth) * kHeight);
    std::vector<BYTE> copy(frame.size());
    using Clock = std::chrono::steady_clock;
    // The library's own time spans both halves of a pass, and so does its bytes per second; the
    // ratio needs these separate sums.
    Clock::duration transformTime{}, copyTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TransformMonoFrame(frame.data(), frame.size(), out.data(), out.size(), kWidth, kHeight, 0,
                           settings.UsesTables(), tables);
        // Makes the compiler treat the output as read, so the writes cannot be dropped or moved
        // past the clock reading.
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
        transformTime += t1 - t0;
        copyTime += Clock::now() - t1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
    // Both sums have the same tick, so the raw counts can be divided: 6 ms against 0.5 ms gives
    // 12.
    if (copyTime.count() > 0)
        state.counters["vs_memcpy"] = static_cast<double>(transformTime.count()) / copyTime.count();
}

// Counts the frames the grabber hands over.
class CountingCallback final : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == uuidof<IUnknown>() || riid == uuidof<ISampleGrabberCB>()) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts, because the object lives on the benchmark's stack and no Release may delete
    // it. Its owner must therefore detach it from the grabber before it goes out of scope.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    // Reads the first byte, so the buffer must not be empty. The count changes under the mutex
    // because the benchmark's thread reads it while the graph delivers.
    HRESULT BufferCB(double, BYTE* buffer, long) override
    {
        benchmark::DoNotOptimize(buffer[0]);
        std::lock_guard lock(m_mutex);
        ++m_frames;
        m_arrived.notify_one();
        return S_OK;
    }
    // Waits for the frame after `seen`; false when none came within the bound.
    bool WaitBeyond(long seen)
    {
        // The wait tests the count and not just the signal, so a frame that came before the call
        // returns true at once instead of being missed.
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_frames > seen; });
    }
    long Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    long m_frames = 0;
};

// Makes a filter directly from its class, without a COM registration. The query for IBaseFilter
// takes the reference that the returned pointer owns; the pointer stays null if no object was
// made.
template <class T> CComPtr<IBaseFilter> MakeFilter()
{
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> filter;
    if (CUnknown* object = T::CreateInstance(nullptr, &hr))
        object->NonDelegatingQueryInterface(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&filter));
    return filter;
}

// The returned pointer owns the reference that FindPin hands out, and is null when no pin has that
// name.
CComPtr<IPin> Pin(IBaseFilter* filter, const char16_t* name)
{
    CComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

void BM_SimulationGraphFrames1600x1200(benchmark::State& state)
{
    // Set before the filters exist and restored after they are gone, so the whole life of the
    // graph runs on the fast clock and the source does not hold frames back to a real frame rate.
    win::ScopedClock fast(std::make_shared<win::AcceleratedClock>(1e6));
    CoInitialize(nullptr);
    {
        // This block releases all interface pointers before CoUninitialize.
        CComPtr<IGraphBuilder> graph;
        dshow::CreateFilterGraph(uuidof<IGraphBuilder>(), reinterpret_cast<void**>(&graph));
        CComPtr<IBaseFilter> source = MakeFilter<CQuarrowSource>();
        CComPtr<IBaseFilter> tee;
        dshow::CreateSmartTee(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&tee));
        CComPtr<IBaseFilter> grabber = MakeFilter<CVSampleGrabber>();
        CComPtr<IBaseFilter> renderer = MakeFilter<CVNullRender>();
        CComPtr<IQuarrowSource> size;
        CComPtr<ICVSampleGrabber> grab;
        CComPtr<IMediaControl> control;
        source->QueryInterface(uuidof<IQuarrowSource>(), reinterpret_cast<void**>(&size));
        grabber->QueryInterface(uuidof<ICVSampleGrabber>(), reinterpret_cast<void**>(&grab));
        graph->QueryInterface(uuidof<IMediaControl>(), reinterpret_cast<void**>(&control));
        // The size is set before the pins connect, because connecting is when they agree on the
        // media type.
        size->put_lWidth(1600);
        size->put_lHeight(1200);
        graph->AddFilter(source, u"Simulation");
        graph->AddFilter(tee, u"Smart Tee");
        graph->AddFilter(grabber, u"Grabber");
        graph->AddFilter(renderer, u"Null Video Renderer");
        // The renderer's input is taken as the first pin it lists, so its name is not needed here.
        CComPtr<IEnumPins> pins;
        renderer->EnumPins(&pins);
        CComPtr<IPin> rendererInput;
        pins->Next(1, &rendererInput, nullptr);
        // Connected from the source downwards, since each filter needs the type on its input
        // before it can offer an output.
        if (graph->ConnectDirect(Pin(source, u"Quarrow Source"), Pin(tee, u"Input"), nullptr) != S_OK ||
            graph->ConnectDirect(Pin(tee, u"Capture"), Pin(grabber, u"Input"), nullptr) != S_OK ||
            graph->ConnectDirect(Pin(grabber, u"Output"), rendererInput, nullptr) != S_OK) {
            state.SkipWithError("the graph does not connect");
        } else {
            CountingCallback callback;
            grab->SetCallback(&callback, 1);
            control->Run();
            long seen = callback.Frames();
            for (auto _ : state) {
                if (!callback.WaitBeyond(seen)) {
                    state.SkipWithError("no frame");
                    break;
                }
                // One pass may cover several frames: if the count was 5 and 8 have arrived by now,
                // the next wait is for the ninth. Frames per second therefore come from the count
                // and not from the number of passes.
                seen = callback.Frames();
            }
            // Stop first, then detach: the callback dies at the end of this block, and no frame
            // may reach it after that.
            control->Stop();
            grab->SetCallback(nullptr, 0);
            state.SetItemsProcessed(seen);
        }
    }
    CoUninitialize();
}

} // namespace

// Measured in real time because this thread mostly waits for frames, so its own processor time
// would say little about the graph.
BENCHMARK(BM_SimulationGraphFrames1600x1200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFrameY8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonoTransformY8ToRgb24)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
