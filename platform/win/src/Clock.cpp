/*
 * Supplies the time of the whole layer from one installed clock, so that tick counts, wall time
 * and sleeps follow a ManualClock or AcceleratedClock as readily as the system's. NowMs drives
 * ticks and timeouts, UnixMs gives wall time, and RealWaitFor tells WaitCore how long to block in
 * real time. Installing a clock or advancing a manual one ends with WakeAllWaiters, so that
 * blocked threads look at the time again. The SYSTEMTIME and FILETIME conversions meet in Unix
 * milliseconds.
 */
#include "win/Clock.h"

#include "Core.h"

#include <cmath>
#include <ctime>
#include <thread>

namespace win {

namespace {
// Guards the slot only. WaitCore calls CurrentClock with the core lock held, so the order is core
// lock, then this one; code holding this mutex must not take the core lock.
std::mutex g_clockMutex;
std::shared_ptr<Clock>& ClockSlot()
{
    // Never freed, so the clock can still be read by destructors that run at exit.
    static auto* slot = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *slot;
}

std::int64_t SystemUnixMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr std::int64_t kFileTimeEpochDiffMs = 11644473600000LL; // 1601-01-01 to 1970-01-01
} // namespace

std::uint64_t SystemClock::NowMs() const
{
    using namespace std::chrono;
    // The steady clock does not jump when the wall time is set. Its starting point is arbitrary,
    // so only differences mean anything.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t SystemClock::UnixMs() const { return SystemUnixMs(); }

std::optional<std::chrono::nanoseconds> SystemClock::RealWaitFor(std::uint64_t virtualMs) const
{
    return std::chrono::milliseconds(virtualMs);
}

ManualClock::ManualClock(std::int64_t startUnixMs) : m_startUnixMs(startUnixMs) { }

std::uint64_t ManualClock::NowMs() const
{
    std::lock_guard lock(m_mutex);
    return m_nowMs;
}

std::int64_t ManualClock::UnixMs() const
{
    std::lock_guard lock(m_mutex);
    return m_startUnixMs + static_cast<std::int64_t>(m_nowMs);
}

// No real duration matches a manual wait, so the waiting thread blocks without a time limit until
// Advance or another event wakes it.
std::optional<std::chrono::nanoseconds> ManualClock::RealWaitFor(std::uint64_t) const { return std::nullopt; }

void ManualClock::Advance(std::uint64_t ms)
{
    {
        // Released before waking: WaitCore reads NowMs, which takes this mutex, while it holds the
        // core lock, so holding both here in the opposite order could deadlock.
        std::lock_guard lock(m_mutex);
        m_nowMs += ms;
    }
    WakeAllWaiters();
}

// A factor that is not positive becomes 1, which also keeps RealWaitFor from dividing by zero. A
// negative start time means the system's current time.
AcceleratedClock::AcceleratedClock(double factor, std::int64_t startUnixMs)
    : m_factor(factor > 0 ? factor : 1.0), m_realStart(std::chrono::steady_clock::now()),
      m_startUnixMs(startUnixMs >= 0 ? startUnixMs : SystemUnixMs())
{ }

std::uint64_t AcceleratedClock::NowMs() const
{
    const auto real = std::chrono::steady_clock::now() - m_realStart;
    // With factor 10, 250 real milliseconds count as 2500.
    const double ms = std::chrono::duration<double, std::milli>(real).count() * m_factor;
    return static_cast<std::uint64_t>(ms);
}

std::int64_t AcceleratedClock::UnixMs() const { return m_startUnixMs + static_cast<std::int64_t>(NowMs()); }

std::optional<std::chrono::nanoseconds> AcceleratedClock::RealWaitFor(std::uint64_t virtualMs) const
{
    // The inverse of NowMs: with factor 10, 1000 virtual milliseconds become 100 real ones.
    // Rounding up keeps a very short wait from shrinking to zero.
    const double ns = static_cast<double>(virtualMs) * 1e6 / m_factor;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(ns)));
}

void InstallClock(std::shared_ptr<Clock> clock)
{
    // A null clock restores the system clock, so the slot is never empty and callers can use
    // CurrentClock() without a test.
    if (!clock)
        clock = std::make_shared<SystemClock>();
    {
        std::lock_guard lock(g_clockMutex);
        ClockSlot() = std::move(clock);
    }
    // Must come after the slot's lock is released, because it takes the core lock.
    WakeAllWaiters();
}

std::shared_ptr<Clock> CurrentClock()
{
    std::lock_guard lock(g_clockMutex);
    // The returned copy keeps the clock alive for its user even if another is installed meanwhile.
    return ClockSlot();
}

void WakeAllWaiters()
{
    // WaitCore holds this lock from its tests until it blocks, so a notification cannot fall
    // between the two and be lost.
    std::lock_guard lock(detail::CoreMutex());
    for (auto& ts : detail::AllThreads())
        ts->cv.notify_all();
}

// The old clock is saved before the new one goes in. Scopes must end in reverse order of creation,
// or an outer clock is restored too early.
ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : m_previous(CurrentClock()) { InstallClock(std::move(clock)); }
ScopedClock::~ScopedClock() { InstallClock(m_previous); }

namespace {

// Broken-down time of a millisecond count, in local time or UTC.
SYSTEMTIME UnixMsToSystemTime(std::int64_t unixMs, bool local)
{
    std::int64_t secs = unixMs / 1000;
    std::int64_t ms = unixMs % 1000;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms becomes second -1 and
    // 999 ms.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (local)
        localtime_r(&t, &tm);
    else
        gmtime_r(&t, &tm);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}

} // namespace

SYSTEMTIME UnixMsToLocalTime(std::int64_t unixMs) { return UnixMsToSystemTime(unixMs, true); }

std::int64_t LocalTimeToUnixMs(const SYSTEMTIME& st)
{
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    // Lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&tm)) * 1000 + st.wMilliseconds;
}

std::int64_t UnixTimeNow()
{
    const std::int64_t ms = CurrentClock()->UnixMs();
    // Rounds down for negative times too: -1500 ms gives -2, and -1000 ms gives -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

FILETIME UnixMsToFileTime(std::int64_t unixMs)
{
    // Shifts to the 1601 epoch, then counts 100-nanosecond ticks, 10000 per millisecond. Unix time
    // 0 becomes 116444736000000000.
    const std::uint64_t ticks = static_cast<std::uint64_t>(unixMs + kFileTimeEpochDiffMs) * 10000ULL;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::int64_t FileTimeToUnixMs(const FILETIME& ft)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ticks below a full millisecond are dropped, so a round trip can lose up to 9999 of them.
    return static_cast<std::int64_t>(ticks / 10000ULL) - kFileTimeEpochDiffMs;
}

} // namespace win

// Wraps to 0 after 2^32 ms, about 49.7 days. Elapsed times stay right across the wrap when
// computed by unsigned subtraction.
DWORD GetTickCount() { return static_cast<DWORD>(win::CurrentClock()->NowMs()); }
ULONGLONG GetTickCount64() { return win::CurrentClock()->NowMs(); }
DWORD timeGetTime() { return GetTickCount(); }

void Sleep(DWORD ms)
{
    auto clock = win::CurrentClock();
    // With this option the sleep itself moves the time on and returns at once; otherwise a manual
    // clock needs another thread to advance it.
    if (auto* manual = dynamic_cast<win::ManualClock*>(clock.get()); manual && manual->AutoAdvanceOnSleep()) {
        manual->Advance(ms);
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    // Goes through WaitCore so that the sleep is measured on the installed clock.
    win::detail::WaitRequest request;
    request.timeoutMs = ms;
    win::detail::WaitCore(request);
}

void GetLocalTime(SYSTEMTIME* st)
{
    if (st)
        *st = win::UnixMsToLocalTime(win::CurrentClock()->UnixMs());
}

void GetSystemTime(SYSTEMTIME* st)
{
    if (!st)
        return;
    FILETIME ft = win::UnixMsToFileTime(win::CurrentClock()->UnixMs());
    FileTimeToSystemTime(&ft, st);
}

void GetSystemTimeAsFileTime(FILETIME* ft)
{
    if (ft)
        *ft = win::UnixMsToFileTime(win::CurrentClock()->UnixMs());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    // The unit is a microsecond, but the value moves in steps of 1000 because the clock counts
    // milliseconds.
    count->QuadPart = static_cast<LONGLONG>(win::CurrentClock()->NowMs()) * 1000;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq)
{
    if (!freq)
        return FALSE;
    freq->QuadPart = 1000000; // counts are microseconds of the installed clock
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st)
{
    if (!ft || !st)
        return FALSE;
    *st = win::UnixMsToSystemTime(win::FileTimeToUnixMs(*ft), false);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft)
{
    if (!st || !ft)
        return FALSE;
    std::tm tm{};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    // Reads the fields as UTC. Values out of range are carried over, not refused: 32 January
    // becomes 1 February.
    const std::int64_t unixMs = static_cast<std::int64_t>(timegm(&tm)) * 1000 + st->wMilliseconds;
    *ft = win::UnixMsToFileTime(unixMs);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local)
{
    if (!ft || !local)
        return FALSE;
    const std::int64_t unixMs = win::FileTimeToUnixMs(*ft);
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    // Used just for tm_gmtoff, the zone's offset in seconds east of UTC at that instant; one hour
    // east adds 3600000 ms.
    localtime_r(&t, &tm);
    *local = win::UnixMsToFileTime(unixMs + static_cast<std::int64_t>(tm.tm_gmtoff) * 1000);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // The halves are joined first, so the high one decides before the low one. Both pointers must
    // be non-null.
    const std::uint64_t x = (static_cast<std::uint64_t>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    const std::uint64_t y = (static_cast<std::uint64_t>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return x < y ? -1 : (x > y ? 1 : 0);
}
