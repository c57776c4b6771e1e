/*
 * Runs virtual time from a driver thread that polls the states of the process's threads in /proc.
 * Waiters leave their deadlines in a shared set through RealWaitFor; once the process looks idle,
 * Drive moves the time to the earliest deadline and wakes all waiters. The mutex guards the time
 * and the deadlines, which waiters and driver both touch.
 */
#include "IdleDrivenClock.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tevok::test {

// The thread starts here, which works because m_driver is declared last: the members Drive uses
// are initialized before it.
IdleDrivenClock::IdleDrivenClock(std::int64_t startUnixMs) : m_startUnixMs(startUnixMs), m_driver([this] { Drive(); })
{ }

IdleDrivenClock::~IdleDrivenClock()
{
    m_stop = true;
    m_driver.join();
}

std::uint64_t IdleDrivenClock::NowMs() const
{
    std::lock_guard lock(m_mutex);
    return m_nowMs;
}

std::int64_t IdleDrivenClock::UnixMs() const { return m_startUnixMs + static_cast<std::int64_t>(NowMs()); }

std::optional<std::chrono::nanoseconds> IdleDrivenClock::RealWaitFor(std::uint64_t virtualMs) const
{
    std::lock_guard lock(m_mutex);
    // At time 1000 a wait of 200 notes 1200. Equal deadlines of several threads are each kept, as
    // the set is a multiset.
    m_deadlines.insert(m_nowMs + virtualMs);
    return std::nullopt;
}

bool IdleDrivenClock::ProcessIdle() const
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool idle = true;
    // The driver is itself running while it looks, so counting it would make the process seem busy
    // at every check.
    const long self = m_driverTid.load();
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || std::atol(entry->d_name) == self)
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            continue; // the thread ended
        char text[512] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        // "tid (name) S ...": the state follows the last parenthesis, since a name may hold one. A
        // thread waiting for the disk counts as busy.
        const char* close = std::strrchr(text, ')');
        if (n == 0 || !close || close[1] != ' ' || close[2] == 'R' || close[2] == 'D') {
            idle = false;
            break;
        }
    }
    ::closedir(tasks);
    return idle;
}

void IdleDrivenClock::Drive()
{
    m_driverTid = static_cast<long>(::syscall(SYS_gettid));
    int quiet = 0;
    while (!m_stop) {
        ::usleep(200);
        // Twice idle in a row: a thread just woken by another is seen running in between.
        quiet = ProcessIdle() ? quiet + 1 : 0;
        if (quiet < 2)
            continue;
        // After a move the woken threads get two fresh checks before time can move again.
        quiet = 0;
        bool moved = false;
        {
            std::lock_guard lock(m_mutex);
            // Deadlines already reached need no move: a wait of 0, or the second of two equal ones
            // after the first moved the clock.
            while (!m_deadlines.empty() && *m_deadlines.begin() <= m_nowMs)
                m_deadlines.erase(m_deadlines.begin());
            if (!m_deadlines.empty()) {
                m_nowMs = *m_deadlines.begin();
                m_deadlines.erase(m_deadlines.begin());
                moved = true;
            }
        }
        // Done after the lock is released, since a woken thread that asks for the time needs the
        // same mutex.
        if (moved)
            win::WakeAllWaiters();
    }
}

} // namespace tevok::test
