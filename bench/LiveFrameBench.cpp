// The live panel's frame path at 1600 x 1200: each frame read from the
// simulated camera's stream (ReadBuffer2 into the panel's reused buffer),
// turned upside down into its 8-bit high bytes, made an image and given the
// display palette, next to a memcpy of the same frames. The ratio counter is
// live frames per second over memcpy frames per second. Runs in a private
// sandbox.
#include "CameraControl.h"
#include "ComRegistration.h"
#include "LiveFrame.h"
#include "Settings.h"
#include "TestSandbox.h"

#include "imaging/CxImage.h"
#include "model/TransformParam.h"
#include "tevokcam/TevokCam.h"

#include "com/Com.h"
#include "win/Messages.h"
#include "win/Profile.h"
#include "win/StationPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr LiveFrameSize kSize{1600, 1200};
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kSize.width) * kSize.height * 2;

// Dispatches the thread's messages until `done` holds or the bound passes.
template <class Done> bool Pump(Done done, std::chrono::seconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

double MemcpyFramesPerSecond(int frames)
{
    std::vector<BYTE> from(kFrameBytes, 0x5A);
    std::vector<BYTE> to(kFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        from[static_cast<std::size_t>(i) % kFrameBytes] = static_cast<BYTE>(i);
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return frames / took.count();
}

void SimulateCamera()
{
    g_settings.Change([](AppSettings& s) { s.TEST_SIMULATION = 1; });
    const std::string file = win::StationSettingsFile();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WritePrivateProfileString("SIMULATION", "Model", "21", file.c_str());
}

void BM_LiveFramePath(benchmark::State& state)
{
    tevok::test::ScopedModuleRegistration param{PARAM_MODULE};
    tevok::test::ScopedModuleRegistration server{TEVOKCAM_MODULE};
    tevok::test::ScopedModuleRegistration grabber{TEVOK_GRABBER_MODULE};
    tevok::test::ScopedModuleRegistration mono{TEVOK_CVTEVOK8_MODULE};
    tevok::test::ScopedModuleRegistration quarrow{TEVOK_QUARROW_MODULE};
    SimulateCamera();
    CoInitialize(nullptr);
    {
        CameraControl camera;
        CComPtr<IImageStream> stream;
        if (FAILED(camera.Create()) || FAILED(camera.Connect()) || FAILED(camera.SendResolution(2, FALSE)) ||
            FAILED(camera.SendFomat(16)) || FAILED(camera.m_pCamera->get_ImageStream(&stream)) ||
            FAILED(stream->Start(RenderBuffer))) {
            state.SkipWithError("the simulated camera's stream did not start");
        } else {
            BSTR frame = nullptr;
            LONG length = 0;
            std::vector<BYTE> converted(kFrameBytes / 2);
            TransformParam param;
            std::size_t frames = 0;
            double pathSeconds = 0; // reading, turning and colouring, without the wait for the frame
            const auto start = std::chrono::steady_clock::now();
            for (auto _ : state) {
                // One new frame of the stream each time, as the panel gets one per camera event.
                LONG isNew = 0;
                if (!Pump([&] { return SUCCEEDED(stream->get_IsNewFrame(&isNew)) && isNew == 1; })) {
                    state.SkipWithError("no frame");
                    break;
                }
                const auto pathStart = std::chrono::steady_clock::now();
                if (FAILED(stream->ReadBuffer2(&length, &frame))) {
                    state.SkipWithError("the frame could not be read");
                    break;
                }
                if (!ConvertLiveFrame(reinterpret_cast<const BYTE*>(frame), static_cast<std::size_t>(length), kSize,
                                      converted.data()))
                    continue;
                std::memcpy(frame, converted.data(), converted.size());
                length = static_cast<LONG>(converted.size());
                CxImage image;
                image.CreateFromY8BottomToTop(kSize.width, kSize.height, reinterpret_cast<const BYTE*>(frame));
                image.SetPalette(param.BuildPalette(true), 256);
                benchmark::DoNotOptimize(image.GetBits());
                pathSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - pathStart).count();
                ++frames;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            stream->Stop();
            SysFreeString(frame);
            const double liveFps = frames / took.count();
            const double memcpyFps = MemcpyFramesPerSecond(200);
            state.counters["live_fps"] = liveFps;
            state.counters["memcpy_fps"] = memcpyFps;
            state.counters["ratio"] = liveFps / memcpyFps;
            // What the panel's own work would allow, next to memcpy.
            const double pathFps = pathSeconds > 0 ? frames / pathSeconds : 0;
            state.counters["path_fps"] = pathFps;
            state.counters["path_ratio"] = pathFps / memcpyFps;
            state.SetItemsProcessed(static_cast<int64_t>(frames));
        }
        stream.Release();
        camera.Disconnect();
        camera.Release();
    }
    CoUninitialize();
}

} // namespace

BENCHMARK(BM_LiveFramePath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv)
{
    tevok::test::EnterSandbox();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tevok::test::LeaveSandbox();
    return 0;
}
