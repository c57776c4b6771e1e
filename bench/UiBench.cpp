// Costs of the user-interface layer's hot paths: a posted message through the pump, a worker's
// window call served by a waiting interface thread, and a memory blit.
#include "ui/Afx.h"
#include "win/Sync.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// The handler does nothing but count, so the time measured is that of posting, queueing and
// dispatching.
class Sink : public CWnd {
public:
    long count = 0;
    LRESULT OnPing(WPARAM, LPARAM)
    {
        ++count;
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Sink, CWnd)
ON_MESSAGE(WM_APP + 1, OnPing)
END_MESSAGE_MAP()

void BM_PostAndPump(benchmark::State& state)
{
    ui::EnsureToolkit(true);
    Sink sink;
    sink.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            sink.PostMessage(WM_APP + 1);
        ui::PumpWaitingMessages();
    }
    // Counts messages, not passes: 10 iterations report 1000 items, so this factor must match the
    // inner loop's 100.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PostAndPump);

void BM_WorkerSetWindowTextDuringWait(benchmark::State& state)
{
    ui::EnsureToolkit(true);
    CWnd frame;
    frame.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 100, 40, nullptr, 0);
    CStatic label;
    label.Create("", WS_VISIBLE, CRect(0, 0, 100, 20), &frame, 1);
    // Manual-reset, so it stays signalled once the worker sets it; each pass must reset it before
    // starting the next worker, or the wait would end at once.
    HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    for (auto _ : state) {
        ::ResetEvent(done);
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i)
                ::SetWindowText(label.m_hWnd, "Writing (3/10)...");
            ::SetEvent(done);
        });
        // With one handle, WAIT_OBJECT_0 + 1 means messages are waiting and WAIT_OBJECT_0 means
        // the worker has finished, which ends the loop.
        while (::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessage(&msg);
        }
        // The event is set just before the thread function returns, so the join is still needed:
        // destroying a joinable std::thread terminates the program.
        worker.join();
    }
    ::CloseHandle(done);
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_WorkerSetWindowTextDuringWait);

void BM_MemoryBitBlt(benchmark::State& state)
{
    ui::EnsureToolkit(true);
    CDC src, dst;
    src.CreateCompatibleDC(nullptr);
    dst.CreateCompatibleDC(nullptr);
    CBitmap a, b;
    a.CreateCompatibleBitmap(&src, 256, 256);
    b.CreateCompatibleBitmap(&dst, 256, 256);
    // The bitmaps are declared after the DCs and so are destroyed first; the old ones are kept to
    // deselect them before that.
    CBitmap* oldA = src.SelectObject(&a);
    CBitmap* oldB = dst.SelectObject(&b);
    const DWORD rop = static_cast<DWORD>(state.range(0));
    for (auto _ : state)
        dst.BitBlt(0, 0, 256, 256, &src, 0, 0, rop);
    src.SelectObject(oldA);
    dst.SelectObject(oldB);
}
// SRCCOPY overwrites the target, while SRCAND also has to read it to combine the two.
BENCHMARK(BM_MemoryBitBlt)->Arg(SRCCOPY)->Arg(SRCAND);

} // namespace

BENCHMARK_MAIN();
