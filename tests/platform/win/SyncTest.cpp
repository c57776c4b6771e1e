// Kernel objects, threads and waits of the core layer.
#include "Core.h"
#include "WinTestChild.h"
#include "win/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs `fn` on a thread of the layer; the handle is signalled when it returns.
HANDLE Start(std::function<DWORD()> fn, DWORD flags = 0)
{
    // The callable goes to the heap because Start returns while the thread may not have run yet,
    // and only one pointer fits through the thread parameter. Whatever it captures by reference
    // must outlive the thread.
    auto* heap = new std::function<DWORD()>(std::move(fn));
    return CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            // Takes ownership back before the call, so the callable is freed when the thread
            // function returns. Its result becomes the thread's exit code.
            std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
            return (*f)();
        },
        heap, flags, nullptr);
}

// Closes the handle, so a test that needs the exit code waits by itself and reads the code first.
// A failed ASSERT here leaves only this helper; the calling test goes on.
void Join(HANDLE thread)
{
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// Blocks until `n` threads wait on `h` (bounded).
bool WaitForWaiters(HANDLE h, std::size_t n)
{
    // At least 100 microseconds a round, so it gives up after a second or more. Polling is needed
    // because a started thread has not necessarily reached its wait.
    for (int i = 0; i < 10000; ++i) {
        if (win::detail::WaiterCount(h) >= n)
            return true;
        std::this_thread::yield();
        usleep(100);
    }
    return false;
}

} // namespace

TEST(Events, ManualAndAutoResetAndInitialState)
{
    HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    HANDLE autoReset = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "a manual-reset event stays signalled";
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    SetEvent(autoReset);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT) << "an auto-reset event releases one wait";

    // A value that no create call returned fails at once instead of timing out.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7777770), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(manual);
    CloseHandle(autoReset);
}

TEST(Events, NamedEventsShareOneObject)
{
    // Creation yields a usable handle whether the object is new or not, so only the last error
    // tells the two apart; it has to be read before another call changes it.
    HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "Global\\TEST_EVENT_7");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The bare name, "Global\\" and "Local\\" all lead to the same object here.
    HANDLE b = CreateEvent(nullptr, TRUE, FALSE, "TEST_EVENT_7");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE c = OpenEvent(SYNCHRONIZE, FALSE, "Local\\TEST_EVENT_7");
    ASSERT_NE(c, nullptr);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
    for (HANDLE h : {a, b, c})
        CloseHandle(h);
    EXPECT_EQ(OpenEvent(SYNCHRONIZE, FALSE, "TEST_EVENT_7"), nullptr) << "the name goes with its last handle";
}

TEST(Events, PulseWakesOnlyTheThreadsWaitingNow)
{
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        HANDLE ev = CreateEvent(nullptr, manual, FALSE, nullptr);
        std::atomic<int> woken{0};
        std::vector<HANDLE> waiters;
        // The threads hold `ev` and `woken` by reference, so all three must have ended before this
        // round of the outer loop does.
        for (int i = 0; i < 3; ++i)
            waiters.push_back(Start([&] {
                if (WaitForSingleObject(ev, INFINITE) == WAIT_OBJECT_0)
                    ++woken;
                return 0u;
            }));
        // A pulse is not remembered: a thread that began its INFINITE wait after it would miss it
        // and stay blocked.
        ASSERT_TRUE(WaitForWaiters(ev, 3));
        PulseEvent(ev);
        if (manual) {
            ASSERT_EQ(WaitForMultipleObjects(3, waiters.data(), TRUE, 10000), WAIT_OBJECT_0) << "all were released";
        } else {
            // Wait-any returns WAIT_OBJECT_0 plus the index of the finished thread. That entry is
            // erased once joined, as its handle is closed and must not be waited on again.
            const DWORD r = WaitForMultipleObjects(3, waiters.data(), FALSE, 10000);
            ASSERT_LT(r, WAIT_OBJECT_0 + 3) << "one was released";
            Join(waiters[r - WAIT_OBJECT_0]);
            waiters.erase(waiters.begin() + (r - WAIT_OBJECT_0));
            EXPECT_EQ(win::detail::WaiterCount(ev), 2u) << "the others keep waiting";
        }
        // Each thread counts before it ends, so the number is settled once the released threads
        // have been waited for.
        EXPECT_EQ(woken.load(), manual ? 3 : 1);
        EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT) << "a pulse leaves the event non-signalled";
        // After a manual-reset pulse the three threads have already ended, and their handles stay
        // signalled until joined here. After an auto-reset pulse two are left, and each set frees
        // one of them.
        while (!waiters.empty()) { // release the rest, one set each for the auto-reset event
            SetEvent(ev);
            const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waiters.size()), waiters.data(), FALSE, 10000);
            ASSERT_LT(r, WAIT_OBJECT_0 + waiters.size());
            Join(waiters[r - WAIT_OBJECT_0]);
            waiters.erase(waiters.begin() + (r - WAIT_OBJECT_0));
        }
        CloseHandle(ev);
    }
}

TEST(Waits, AnyAllAndTimeouts)
{
    HANDLE a = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT) << "wait-all needs every object";
    // Index 1 is `b`. That it is still signalled shows that the failed wait-all consumed nothing;
    // this wait does consume it.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT) << "wait-all took both";
    // Waiting on no objects is an error, not a wait that is satisfied at once.
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);

    // From here to the end of the test, time-outs are counted on the manual clock: 4999 of the
    // waiter's 5000 ms leave it blocked, and one more ends its wait.
    win::ScopedClock clock(std::make_shared<win::ManualClock>());
    HANDLE waiter = Start([&] { return WaitForSingleObject(a, 5000); });
    // The waiter must be in its wait before the clock moves. Were it to start after the first
    // advance, its limit would fall at 9999 and the second advance would not reach it.
    ASSERT_TRUE(WaitForWaiters(a, 1));
    std::static_pointer_cast<win::ManualClock>(win::CurrentClock())->Advance(4999);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT) << "still inside its time-out";
    std::static_pointer_cast<win::ManualClock>(win::CurrentClock())->Advance(1);
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    CloseHandle(waiter);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Mutexes, RecursiveOwnershipAndAbandonment)
{
    // Created as owned, so the depth is 1 and the wait below makes it 2. Two releases bring it to
    // 0 and the third is refused.
    HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner may take it again";
    // Exits with 1 only if the wait times out, the release fails and the error is ERROR_NOT_OWNER,
    // so one exit code carries three checks.
    HANDLE other = Start([&] {
        const DWORD r = WaitForSingleObject(m, 0);
        return r == WAIT_TIMEOUT && !ReleaseMutex(m) && GetLastError() == ERROR_NOT_OWNER ? 1u : 0u;
    });
    ASSERT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(other, &code);
    EXPECT_EQ(code, 1u) << "another thread neither gets nor releases it";
    CloseHandle(other);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));

    // The wait succeeds, and the thread then ends while it owns the mutex.
    HANDLE dies = Start([&] { return WaitForSingleObject(m, 0); });
    Join(dies);
    // An abandoned result still grants ownership, which is why a release must follow.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0) << "its holder ended without releasing";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST(Mutexes, AWaitForAllReportsTheIndexOfTheAbandonedMutex)
{
    // Manual-reset and never reset, so it satisfies its part of both wait-alls below without being
    // used up.
    HANDLE ready = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
    HANDLE other = CreateMutex(nullptr, FALSE, nullptr);
    // Taken by a thread that ends without releasing it.
    Join(Start([&] { return WaitForSingleObject(m, 0); }));
    HANDLE set[] = {ready, other, m};
    // `m` is the third entry, hence 2. The wait has taken `other` as well, so both mutexes are
    // released before the next part.
    EXPECT_EQ(WaitForMultipleObjects(3, set, TRUE, 0), WAIT_ABANDONED_0 + 2);
    ReleaseMutex(m);
    ReleaseMutex(other);

    // A wait-all that blocks until the holder dies.
    HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Owns `m` from before `taken` is set until the thread ends, and never releases it.
    HANDLE holder = Start([&] {
        WaitForSingleObject(m, 0);
        SetEvent(taken);
        return WaitForSingleObject(finish, 10000);
    });
    // Without this the waiter could get `m` before the holder does.
    ASSERT_EQ(WaitForSingleObject(taken, 10000), WAIT_OBJECT_0);
    // `ready` is already signalled, so `m` alone keeps this wait blocked. The waiter releases `m`
    // itself, since a mutex can only be released by its owning thread.
    HANDLE waiter = Start([&] {
        HANDLE both[] = {ready, m};
        const DWORD r = WaitForMultipleObjects(2, both, TRUE, 10000);
        ReleaseMutex(m);
        return r;
    });
    // Makes sure the abandonment reaches a wait already in progress; a wait that starts afterwards
    // is the case tested above.
    ASSERT_TRUE(WaitForWaiters(m, 1));
    SetEvent(finish);
    Join(holder);
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    // `m` is the second entry of the waiter's own array, hence 1.
    EXPECT_EQ(code, WAIT_ABANDONED_0 + 1);
    CloseHandle(waiter);
    for (HANDLE h : {ready, m, other, taken, finish})
        CloseHandle(h);
}

TEST(Semaphores, CountsAndLimits)
{
    // Starts at 1 with a maximum of 2. The first wait takes it to 0, the release of 2 fills it and
    // reports the old count 0, and one more would make 3.
    HANDLE s = CreateSemaphore(nullptr, 1, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr)) << "beyond the maximum";
    CloseHandle(s);
}

TEST(Threads, SuspendedStartExitCodesAndIds)
{
    std::atomic<bool> ran{false};
    DWORD tid = 0;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            // Stored before ExitThread, which does not return; the lambda therefore needs no
            // return statement and 77 becomes the exit code.
            static_cast<std::atomic<bool>*>(p)->store(true);
            ExitThread(77);
        },
        &ran, CREATE_SUSPENDED, &tid);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(GetThreadId(t), tid);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // STILL_ACTIVE is an ordinary exit code value, so the zero-time wait that follows confirms
    // that the thread has not ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load()) << "a suspended thread has not started";
    // The result is the suspend count before the call: 1 means that this resume lets the thread
    // run.
    EXPECT_EQ(ResumeThread(t), 1u);
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 77u);
    EXPECT_NE(GetCurrentThreadId(), tid);
    CloseHandle(t);
}

namespace {
// Makes deletion observable from outside. The counter is held by reference and must outlive the
// object, which may be destroyed on its own thread.
struct CountingThread : CWinThread {
    explicit CountingThread(std::atomic<int>& deleted) : m_deleted(deleted) { }
    ~CountingThread() override
    {
        // Counts before signalling, so whoever wakes on `gone` already sees the new number.
        ++m_deleted;
        if (gone)
            SetEvent(gone);
    }
    // Stays null for the object that the test deletes itself.
    HANDLE gone = nullptr;
    UINT Run() override { return 5; }
    std::atomic<int>& m_deleted;
};
} // namespace

TEST(Threads, WorkerObjectsDeleteThemselvesUnlessTold)
{
    std::atomic<int> deleted{0};
    auto* kept = new CountingThread(deleted);
    // Started suspended so that m_bAutoDelete can be cleared before the thread runs. Otherwise the
    // object, and m_hThread with it, could be gone before the test reads them.
    ASSERT_TRUE(kept->CreateThread(CREATE_SUSPENDED));
    kept->m_bAutoDelete = FALSE;
    kept->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(kept->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(kept->m_hThread, &code);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(deleted.load(), 0);
    delete kept;
    EXPECT_EQ(deleted.load(), 1);

    auto* self = new CountingThread(deleted);
    self->gone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Copied out before the start: from then on the object may delete itself at any moment, and
    // `self` must not be touched.
    HANDLE gone = self->gone;
    ASSERT_TRUE(self->CreateThread());
    ASSERT_EQ(WaitForSingleObject(gone, 10000), WAIT_OBJECT_0) << "the thread object deleted itself";
    EXPECT_EQ(deleted.load(), 2);
    CloseHandle(gone);

    // AfxEndThread supplies the exit code in place of a return value. The suspended start again
    // leaves time to clear m_bAutoDelete.
    CWinThread* worker =
        AfxBeginThread([](LPVOID) -> UINT { AfxEndThread(9); }, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(worker, nullptr);
    worker->m_bAutoDelete = FALSE;
    worker->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(worker->m_hThread, 10000), WAIT_OBJECT_0);
    GetExitCodeThread(worker->m_hThread, &code);
    EXPECT_EQ(code, 9u);
    delete worker;
}

TEST(CriticalSections, AreRecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Second entry by the same thread, so two leaves are needed below.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    HANDLE t = Start([&] { return TryEnterCriticalSection(&cs) ? 1u : 0u; });
    ASSERT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    // Starts at 1, so the check fails if the exit code is never written.
    DWORD code = 1;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(t);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(Clock, TestClocksDriveTicksSleepsAndLocalTime)
{
    // SYSTEMTIME holds the day of the week between month and day: the 0 is that field and 14 is
    // the day.
    auto manual = std::make_shared<win::ManualClock>(win::LocalTimeToUnixMs({2026, 3, 0, 14, 9, 26, 53, 589}));
    win::ScopedClock scoped(manual);
    const DWORD t0 = GetTickCount();
    manual->Advance(1234);
    EXPECT_EQ(GetTickCount() - t0, 1234u);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(st.wHour, 9);
    EXPECT_EQ(st.wMinute, 26);
    // 53.589 s plus 1.234 s gives 54.823 s.
    EXPECT_EQ(st.wSecond, 54);
    EXPECT_EQ(st.wMilliseconds, 823);

    // Sleep now moves the clock itself, with no other thread to advance it: 1234 + 60000 = 61234.
    manual->SetAutoAdvanceOnSleep(true);
    Sleep(60000);
    EXPECT_EQ(GetTickCount() - t0, 61234u);
}

TEST(Clock, AnHourOfDeviceWaitingRunsInMilliseconds)
{
    // At a factor of 200000, one hour of clock time takes 18 ms.
    win::ScopedClock clock(std::make_shared<win::AcceleratedClock>(200000.0));
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const ULONGLONG start = GetTickCount64();
    // A device loop that polls once a second and naps between polls, as the servers do.
    HANDLE worker = Start([&] {
        DWORD polls = 0;
        // `stop` is never set, so each wait runs its full 900 ms. With the 100 ms nap that is one
        // second a poll, and the counter ends the loop.
        while (WaitForSingleObject(stop, 900) == WAIT_TIMEOUT) {
            Sleep(100);
            if (++polls == 3600)
                break;
        }
        return polls;
    });
    // No limit, because it would be counted on the accelerated clock too: 10000 ms would be over
    // in 0.05 ms.
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    DWORD polls = 0;
    GetExitCodeThread(worker, &polls);
    EXPECT_EQ(polls, 3600u);
    // A lower bound only, since scheduling delays are multiplied by the factor as well.
    EXPECT_GE(GetTickCount64() - start, 3600ull * 1000);
    CloseHandle(worker);
    CloseHandle(stop);
}

TEST(NamedMutex, SingleInstanceAcrossProcesses)
{
    const std::string name = "Global\\8437D079-F28C-4913-9903-06DBF8295D3E";
    int out = -1;
    const pid_t holder = SpawnWinTestChild({"hold", name}, &out);
    ASSERT_GT(holder, 0);
    char buf[8] = {};
    // Blocks until the helper prints "ready", which it does only once it owns the mutex. A helper
    // that ended early gives end of file, so 0.
    ASSERT_GT(read(out, buf, sizeof buf - 1), 0) << "the holder took the mutex";

    // Opening the name succeeds although another process owns the mutex; only the wait shows that
    // it is taken.
    HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT) << "refused while another process holds it";
    EXPECT_EQ(RunWinTestChild({"try", name}), 1);

    kill(holder, SIGKILL);
    // kill only sends the signal. Waiting for the process makes sure it is gone, and its hold with
    // it, before the mutex is tried.
    waitpid(holder, nullptr, 0);
    close(out);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0) << "free after its holder died";
    EXPECT_EQ(RunWinTestChild({"try", name}), 1) << "and now held by this process";
    ReleaseMutex(m);
    // The helper would exit with 3 had it taken the mutex as abandoned, so 0 also shows that the
    // state was cleared.
    EXPECT_EQ(RunWinTestChild({"try", name}), 0) << "a clean release leaves nothing abandoned";
    CloseHandle(m);
}

TEST(NamedMutex, LockFolderNotOwnedByTheUserIsRefused)
{
    // A lock folder that others may write could be planted; it is not trusted.
    const std::string dir = std::string(getenv("XDG_RUNTIME_DIR")) + "/tevok-" + std::to_string(getuid());
    // Needs XDG_RUNTIME_DIR to be set. The folder may already exist, which mkdir leaves as it is;
    // chmod then sets the exact mode whatever the umask. The owner stays the current user, so the
    // mode alone causes the refusal.
    mkdir(dir.c_str(), 0700);
    chmod(dir.c_str(), 0777);
    SetLastError(0);
    EXPECT_EQ(CreateMutex(nullptr, FALSE, "Global\\planted"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The same name works once the mode is back, and later named mutexes need the folder in this
    // state too.
    chmod(dir.c_str(), 0700);
    HANDLE m = CreateMutex(nullptr, FALSE, "Global\\planted");
    EXPECT_NE(m, nullptr);
    CloseHandle(m);
}

TEST(NamedMutex, DistinctNamesAreDistinctMutexes)
{
    // Pairs that a lossy file-name encoding would map onto one lock file.
    const std::pair<std::string, std::string> pairs[] = {
        {"Global\\tevok test a b", "Global\\tevok test a_b"},
        {"Global\\tevok test a/b", "Global\\tevok test a_b"},
        {"Global\\tevok test c_20d", "Global\\tevok test c d"},
        {"Global\\tevok test e\\f", "Global\\tevok test e_5Cf"},
    };
    // If a space were written as "_", "a b" and "a_b" would share a lock, and the wait on the
    // second name would time out while the first is held.
    for (const auto& [held, other] : pairs) {
        SCOPED_TRACE(held + " | " + other);
        int out = -1;
        const pid_t holder = SpawnWinTestChild({"hold", held}, &out);
        ASSERT_GT(holder, 0);
        char buf[8] = {};
        ASSERT_GT(read(out, buf, sizeof buf - 1), 0) << "the holder took the mutex";
        EXPECT_EQ(RunWinTestChild({"try", held}), 1) << "the held name is taken";
        HANDLE m = CreateMutex(nullptr, FALSE, other.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "another name is free";
        ReleaseMutex(m);
        CloseHandle(m);
        // The helper never ends by itself, so each round kills and reaps its own.
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        close(out);
    }
}
