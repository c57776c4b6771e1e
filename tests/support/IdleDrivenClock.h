// A test clock that moves only while every other thread of the process sleeps: then it jumps to the
// earliest time a thread asked to wait for. Device waits and time-outs of seconds cost nothing, and
// no time-out can run out while some thread still has work to do, however slow the machine is.
#pragma once

#include "win/Clock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace tevok::test {

class IdleDrivenClock final : public win::Clock {
public:
    explicit IdleDrivenClock(std::int64_t startUnixMs = 1767225600000LL /* 2026-01-01 00:00 UTC */);
    ~IdleDrivenClock() override;
    IdleDrivenClock(const IdleDrivenClock&) = delete;
    IdleDrivenClock& operator=(const IdleDrivenClock&) = delete;

    std::uint64_t NowMs() const override;
    std::int64_t UnixMs() const override;
    // Notes the waiter's deadline; the waiter sleeps until the clock is moved.
    std::optional<std::chrono::nanoseconds> RealWaitFor(std::uint64_t virtualMs) const override;

private:
    void Drive();
    // True when no thread of the process but the driver is running or ready to run.
    bool ProcessIdle() const;

    mutable std::mutex m_mutex;
    std::uint64_t m_nowMs = 0;
    mutable std::multiset<std::uint64_t> m_deadlines;
    std::int64_t m_startUnixMs;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_driverTid{0};
    std::thread m_driver;
};

} // namespace tevok::test
