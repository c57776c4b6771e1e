// Costs on the paths every frame and every log line take: posting and dispatching a message, a
// cross-thread send, an event handshake between two threads, and buffering a log line.
#include "LogFile.h"
#include "win/Windows.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// Messages from WM_USER up are answered with wParam + 1, so a send with 1 returns 2. The rest,
// including those sent during creation, need DefWindowProc, or the window would not be created.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg >= WM_USER)
        return static_cast<LRESULT>(wp) + 1;
    return DefWindowProc(hwnd, msg, wp, lp);
}

HWND MakeWindow()
{
    // A function-local static registers the class once, even when several benchmarks or threads
    // make windows.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = "BenchWindow";
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowEx(0, "BenchWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

void PostAndDispatch(benchmark::State& state)
{
    HWND hwnd = MakeWindow();
    MSG msg;
    for (auto _ : state) {
        // The window belongs to this thread, so the posted message is already in its own queue
        // when PeekMessage looks, without waiting.
        PostMessage(hwnd, WM_USER, 1, 0);
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        benchmark::DoNotOptimize(DispatchMessage(&msg));
    }
    DestroyWindow(hwnd);
}
BENCHMARK(PostAndDispatch);

// The thread writes `hwnd` before setting `ready`, and the benchmark reads it only after that
// wait. Both events are manual-reset, so they stay signalled once set.
struct Owner {
    HWND hwnd = nullptr;
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
};

DWORD OwnerLoop(LPVOID p)
{
    auto* o = static_cast<Owner*>(p);
    o->hwnd = MakeWindow();
    SetEvent(o->ready);
    // WAIT_OBJECT_0 means `stop`; a result one higher means queue input. Sent messages are
    // delivered inside PeekMessage, so CountingProc answers them without DispatchMessage.
    while (MsgWaitForMultipleObjects(1, &o->stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // Only the thread that created a window can destroy it, so this is done here and not in the
    // benchmark.
    DestroyWindow(o->hwnd);
    return 0;
}

void CrossThreadSend(benchmark::State& state)
{
    Owner owner;
    owner.thread = CreateThread(nullptr, 0, OwnerLoop, &owner, 0, nullptr);
    WaitForSingleObject(owner.ready, INFINITE);
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(owner.hwnd, WM_USER, 1, 0));
    SetEvent(owner.stop);
    // `owner` lives on this stack and the thread uses it to its end, so the wait must come before
    // the handles are closed and the function returns.
    WaitForSingleObject(owner.thread, INFINITE);
    for (HANDLE h : {owner.ready, owner.stop, owner.thread})
        CloseHandle(h);
}
BENCHMARK(CrossThreadSend);

void EventPingPong(benchmark::State& state)
{
    // Auto-reset events release one wait per set, so each pass is exactly one round trip without
    // any ResetEvent.
    HANDLE ping = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // Being static, the flag is reachable from the captureless lambda; it is cleared on entry
    // because the function can be run several times.
    static std::atomic<bool> stop;
    stop = false;
    HANDLE handles[2] = {ping, pong};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* h = static_cast<HANDLE*>(p);
            while (WaitForSingleObject(h[0], INFINITE) == WAIT_OBJECT_0 && !stop)
                SetEvent(h[1]);
            return 0;
        },
        handles, 0, nullptr);
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    // The flag must be set before the last ping: the thread tests it only after waking, and would
    // otherwise answer and wait again for good.
    stop = true;
    SetEvent(ping);
    WaitForSingleObject(t, INFINITE);
    for (HANDLE h : {ping, pong, t})
        CloseHandle(h);
}
BENCHMARK(EventPingPong);

void LogLineBuffered(benchmark::State& state)
{
    CLogFile log; // never opened: measures formatting and buffering, not the disk
    log.SetBulkFlush(FALSE);
    for (auto _ : state) {
        log.Write("CameraControl", "SendGain value=12", 0);
        if (state.iterations() % 1000 == 0)
            log.Flush();
    }
}
BENCHMARK(LogLineBuffered);

} // namespace

BENCHMARK_MAIN();
