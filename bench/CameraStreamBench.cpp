// Live frames of a camera at 1600 x 1200 x 16 bit, from the camera controller model on the simulated
// bus through the camera driver, the capture graph and the grabber into the controller's ReadBuffer,
// next to a memcpy of the same frames. The ratio counter is stream frames per second over memcpy
// frames per second. Runs in a private sandbox (registry, settings, logs).
#include "CaptureTestSupport.h"
#include "ComRegistration.h"
#include "StatusTestSupport.h"
#include "TestSandbox.h"

#include "tevokcam/TevokCam.h"

#include "com/Com.h"
#include "win/Messages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr long kWidth = 1600;
constexpr long kHeight = 1200;
// 1600 * 1200 pixels at two bytes each give 3,840,000 bytes, the length a read must have to count
// as a frame and the size of one memcpy.
constexpr size_t kFrameBytes = kWidth * kHeight * 2;

// Dispatches the thread's messages until `done` holds or the bound passes.
template <class Done> bool Pump(Done done, std::chrono::seconds bound = std::chrono::seconds(20))
{
    // The queue is emptied before each test of `done`, and `done` is tested before the deadline,
    // so a condition met by the last dispatch still returns true.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // With no handles to wait for, this wakes on a new message or after 1 ms, so `done` is
        // polled even when its state changes without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

double MemcpyFramesPerSecond(int frames)
{
    std::vector<BYTE> from(kFrameBytes, 0x5A);
    std::vector<BYTE> to(kFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        // Changing one byte per pass makes each copy's source differ from the one before; the
        // modulo keeps the index inside the buffer for any frame count.
        from[static_cast<size_t>(i) % kFrameBytes] = static_cast<BYTE>(i);
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return frames / took.count();
}

void BM_CameraStreamIntoReadBuffer(benchmark::State& state)
{
    // Declared ahead of CoInitialize, these are destroyed after CoUninitialize, so the
    // registrations outlast every COM object used here.
    tevok::test::ScopedModuleRegistration server{TEVOKCAM_MODULE};
    tevok::test::ScopedModuleRegistration param{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration grabber{TEVOK_GRABBER_MODULE};
    tevok::test::ScopedModuleRegistration mono{TEVOK_CVTEVOK8_MODULE};
    tevok::test::ScopedModuleRegistration quarrow{TEVOK_QUARROW_MODULE};
    CoInitialize(nullptr);
    {
        // The inner block ends the lifetime of the camera and the COM pointers before
        // CoUninitialize runs.
        camera::CameraControllerModel::Options options;
        options.formats.flags = camera::kFormatRgb24 | camera::kFormatY160;
        options.formats.sizes = {{kWidth, kHeight}};
        options.frames.format = camera::FrameFormat::Y160;
        options.frames.width = kWidth;
        options.frames.height = kHeight;
        dshow::test::CameraOnBus camera(options);
        // Head 6, Y16, 1600 x 1200, scan code 1, transfer mode 1.
        camera.Model().SetValue(
            "r_INFS",
            camtest::StatusReplyWith({{33, 6}, {27, 6}, {1, 1}, {49, kWidth}, {50, kHeight}, {28, 1}, {35, 0}}));
        CComPtr<IC1Devices> list;
        CComPtr<IC1Device> device;
        LONG support = 0;
        // The chain stops at the first failure, so `device` is dereferenced only once get_Item has
        // succeeded.
        if (FAILED(CoCreateInstance(CLSID_C1Devices, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Devices,
                                    reinterpret_cast<void**>(&list))) ||
            FAILED(list->get_Item(1, &device)) || FAILED(device->Connect()) ||
            FAILED(device->_GetSupportedFormat(&support)) || FAILED(device->Start(RenderBuffer))) {
            state.SkipWithError("the camera's stream did not start");
        } else {
            size_t frames = 0;
            // The clock starts after Start has returned, so the wait for the first frame is part
            // of the measured time.
            const auto start = std::chrono::steady_clock::now();
            for (auto _ : state) {
                LONG isNew = 0;
                if (!Pump([&] { return SUCCEEDED(device->get_IsNewFrame(&isNew)) && isNew == 1; })) {
                    state.SkipWithError("no frame");
                    break;
                }
                LONG size = 0;
                BSTR data = nullptr;
                device->ReadBuffer(&size, &data);
                // `size` starts at 0, and a read of any other length leaves `frames` unchanged
                // while its time still counts, which lowers the rate.
                if (static_cast<size_t>(size) == kFrameBytes)
                    ++frames;
                // The caller owns the returned string and frees it in each pass; SysFreeString
                // accepts null.
                SysFreeString(data);
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // The elapsed time is already taken, so stopping is not charged to the stream, and the
            // memcpy baseline runs after the stream has been told to stop.
            device->Stop();
            const double streamFps = frames / took.count();
            const double memcpyFps = MemcpyFramesPerSecond(200);
            state.counters["stream_fps"] = streamFps;
            state.counters["memcpy_fps"] = memcpyFps;
            // For example, 60 frames in 2 s are 30 per second; against 3000 copies per second the
            // ratio is 0.01.
            state.counters["ratio"] = streamFps / memcpyFps;
            state.SetItemsProcessed(static_cast<int64_t>(frames));
        }
        // `device` is null if creating the list or fetching the item failed; after a later failure
        // it is still disconnected here.
        if (device)
            device->Disconnect();
        device.Release();
        list.Release();
    }
    CoUninitialize();
}

} // namespace

// Real time is used because the loop mostly waits for frames, which this thread's CPU time would
// miss. The fixed count makes a run 60 reads long.
BENCHMARK(BM_CameraStreamIntoReadBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

int main(int argc, char** argv)
{
    // The sandbox is entered before any benchmark registers modules and left only after the last
    // has finished, hence a main of its own instead of BENCHMARK_MAIN.
    tevok::test::EnterSandbox();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tevok::test::LeaveSandbox();
    return 0;
}
