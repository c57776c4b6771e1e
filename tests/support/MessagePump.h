// Serving the calling thread's message queue in tests, with a bound of real time (which holds
// whatever clock a test installed).
#pragma once

#include "win/Messages.h"
#include "win/Sync.h"

#include <chrono>
#include <functional>

namespace tevok::test {

// Dispatches every message queued for the calling thread.
inline void DispatchQueued()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

// Dispatches the calling thread's messages until `done` holds or `limit` of real time passed.
// Between rounds `idle` runs (a test moving its clock on, say); without one the thread waits up to
// 20 ms for input.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                      const std::function<void()>& idle = {})
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        DispatchQueued();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (idle)
            idle();
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

} // namespace tevok::test
