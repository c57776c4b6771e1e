// One process-wide clock behind every tick count, sleep, timed wait, timer and local time.
// Tests install a manual or accelerated clock so that long device waits cost milliseconds.
#pragma once

#include "win/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace win {

class WINAPI_EXPORT Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds of this clock.
    virtual std::uint64_t NowMs() const = 0;
    // Wall time in milliseconds since 1970-01-01 UTC.
    virtual std::int64_t UnixMs() const = 0;
    // How long a thread may block in real time while it waits `virtualMs` on this clock;
    // nullopt means "until something wakes it" (a manual clock is only moved by Advance).
    virtual std::optional<std::chrono::nanoseconds> RealWaitFor(std::uint64_t virtualMs) const = 0;
};

// The real clock: steady time and the system's wall time.
class WINAPI_EXPORT SystemClock final : public Clock {
public:
    std::uint64_t NowMs() const override;
    std::int64_t UnixMs() const override;
    std::optional<std::chrono::nanoseconds> RealWaitFor(std::uint64_t virtualMs) const override;
};

// A clock that moves only when told to. Every waiting thread re-checks its deadline on Advance.
class WINAPI_EXPORT ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t startUnixMs = 1767225600000LL /* 2026-01-01 00:00 UTC */);
    std::uint64_t NowMs() const override;
    std::int64_t UnixMs() const override;
    std::optional<std::chrono::nanoseconds> RealWaitFor(std::uint64_t virtualMs) const override;
    void Advance(std::uint64_t ms);
    // With auto-advance on, Sleep(ms) moves the clock by ms at once instead of blocking.
    void SetAutoAdvanceOnSleep(bool on) { m_autoAdvance = on; }
    bool AutoAdvanceOnSleep() const { return m_autoAdvance; }

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_nowMs = 0;
    std::int64_t m_startUnixMs;
    bool m_autoAdvance = false;
};

// Real time multiplied by a factor: one hour of device waiting at 100000x takes 36 ms.
class WINAPI_EXPORT AcceleratedClock final : public Clock {
public:
    explicit AcceleratedClock(double factor, std::int64_t startUnixMs = -1);
    std::uint64_t NowMs() const override;
    std::int64_t UnixMs() const override;
    std::optional<std::chrono::nanoseconds> RealWaitFor(std::uint64_t virtualMs) const override;
    double Factor() const { return m_factor; }

private:
    double m_factor;
    std::chrono::steady_clock::time_point m_realStart;
    std::int64_t m_startUnixMs;
};

// Installs a clock for the whole process (nullptr restores the system clock) and wakes every
// waiting thread so that it re-reads its deadline.
WINAPI_EXPORT void InstallClock(std::shared_ptr<Clock> clock);
WINAPI_EXPORT std::shared_ptr<Clock> CurrentClock();
// Wakes every thread blocked in a wait of this layer (used by clocks when their time jumps).
WINAPI_EXPORT void WakeAllWaiters();

// Restores the previous clock when it goes out of scope (for tests).
class WINAPI_EXPORT ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> m_previous;
};

// Local time of a clock value (seconds since 1970 plus milliseconds).
WINAPI_EXPORT SYSTEMTIME UnixMsToLocalTime(std::int64_t unixMs);
WINAPI_EXPORT std::int64_t LocalTimeToUnixMs(const SYSTEMTIME& st);
// Document times: 64-bit seconds since 1970 from the installed clock.
WINAPI_EXPORT std::int64_t UnixTimeNow();

} // namespace win

WINAPI_EXPORT DWORD GetTickCount();
WINAPI_EXPORT ULONGLONG GetTickCount64();
WINAPI_EXPORT DWORD timeGetTime();
WINAPI_EXPORT void Sleep(DWORD ms);
WINAPI_EXPORT void GetLocalTime(SYSTEMTIME* st);
WINAPI_EXPORT void GetSystemTime(SYSTEMTIME* st);
WINAPI_EXPORT void GetSystemTimeAsFileTime(FILETIME* ft);
WINAPI_EXPORT BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WINAPI_EXPORT BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);
WINAPI_EXPORT BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
WINAPI_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
WINAPI_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local);
WINAPI_EXPORT LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace win {
// FILETIME <-> Unix milliseconds.
WINAPI_EXPORT FILETIME UnixMsToFileTime(std::int64_t unixMs);
WINAPI_EXPORT std::int64_t FileTimeToUnixMs(const FILETIME& ft);
} // namespace win
