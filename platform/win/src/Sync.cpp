/*
 * Provides Win32 events, mutexes, semaphores, threads, critical sections and interlocked
 * operations on top of POSIX and the C++ library. The create functions put a shared object behind
 * a handle, and the other handle functions look it up again by its kind. Waits go to WaitCore,
 * with each waitable class answering through IsSignaled and taking its signal in Acquire.
 * CoreMutex guards the state of these objects, and changes that may release a thread call
 * WakeWaiters while it is held. Named mutexes also lock a file, which makes them work between
 * processes.
 */
#include "win/Sync.h"

#include "Core.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace win::detail;

namespace {

class KEvent final : public KWaitable {
public:
    KEvent(bool manual, bool initial) : m_manual(manual), m_signaled(initial) { }
    bool IsSignaled(const ThreadState&) const override { return m_signaled; }
    DWORD Acquire(ThreadState&) override
    {
        // An auto-reset event is used up by the wait it satisfies; a manual one stays set until
        // Reset or Pulse.
        if (!m_manual)
            m_signaled = false;
        return WAIT_OBJECT_0;
    }
    void Set()
    {
        m_signaled = true;
        WakeWaiters();
    }
    void Reset() { m_signaled = false; }
    void Pulse()
    {
        // Only the threads waiting now are released; the event itself stays non-signalled.
        for (Waiter* w : waiters) {
            // The mark records the release in the waiter itself, because m_signaled is already
            // false again when that thread gets to look. An auto-reset event marks just the first
            // waiter.
            w->pulsedBy.push_back(this);
            if (!m_manual)
                break;
        }
        m_signaled = false;
        WakeWaiters();
    }

private:
    bool m_manual;
    bool m_signaled;
};

class KSemaphore final : public KWaitable {
public:
    KSemaphore(LONG initial, LONG maximum) : m_count(initial), m_max(maximum) { }
    bool IsSignaled(const ThreadState&) const override { return m_count > 0; }
    DWORD Acquire(ThreadState&) override
    {
        --m_count;
        return WAIT_OBJECT_0;
    }
    bool Release(LONG n, LONG* previous)
    {
        // Written as a subtraction because m_count + n could overflow. With a maximum of 5 and a
        // count of 3, releasing 2 works, while 3 is refused and changes neither the count nor
        // *previous.
        if (n <= 0 || n > m_max - m_count)
            return false;
        if (previous)
            *previous = m_count;
        m_count += n;
        WakeWaiters();
        return true;
    }

private:
    LONG m_count;
    LONG m_max;
};

// Lock files of named mutexes live in a folder that only this user can write; anything there that
// is not the user's own is not trusted.
bool SafeUserDir(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    // lstat does not follow a link, so a link at this path fails the S_ISDIR test. Write
    // permission for group or others (022) is refused too.
    if (::lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

// Uses XDG_RUNTIME_DIR if it is a directory of this user, else TMPDIR, else /tmp. For user 1000
// the last gives "/tmp/tevok-1000/locks". An empty result means that no suitable folder could be
// had, and CreateMutex then fails.
std::string LockDirectory()
{
    std::string base;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st { };
        if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            base = run;
    }
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    const std::string dir = base + "/tevok-" + std::to_string(::getuid());
    // The outer folder is checked first, since the inner one is created inside it.
    if (!SafeUserDir(dir) || !SafeUserDir(dir + "/locks"))
        return {};
    return dir + "/locks";
}

// One file per name and one name per file: letters, digits, '-' and '.' stand for themselves,
// every other byte ('_' included, the escape itself) is "_" and two hex digits.
std::string LockFileName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        // isalnum needs a non-negative value, and char may be signed. As an example, "My_App/1"
        // becomes "My_5FApp_2F1.lock".
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.') {
            out += ch;
        } else {
            out += '_';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out + ".lock";
}

} // namespace

namespace win::detail {

// A recursive mutex owned by a thread. With a descriptor, which it then owns and closes, it also
// holds a lock on that file while a thread owns it; -1 means a mutex for this process alone.
class KMutex final : public KWaitable {
public:
    explicit KMutex(int lockFd = -1) : m_fd(lockFd) { }
    ~KMutex() override
    {
        {
            std::lock_guard lock(CoreMutex());
            // The owner's set holds plain pointers, so this one must go before the object does, or
            // AbandonMutexes would later follow it.
            if (m_owner)
                m_owner->ownedMutexes.erase(this);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool IsSignaled(const ThreadState& ts) const override
    {
        if (m_owner && m_owner != &ts)
            return false;
        if (m_fd < 0 || m_holdsFile || m_owner == &ts)
            return true;
        // Asking has a side effect here: the file lock can only be tested by taking it. If no
        // thread then acquires the mutex, ReleaseProbe gives the lock back.
        return const_cast<KMutex*>(this)->TryLockFile();
    }

    DWORD Acquire(ThreadState& ts) override
    {
        // The owner may enter again without blocking; each further Acquire needs its own Release.
        if (m_owner == &ts) {
            ++m_count;
            return WAIT_OBJECT_0;
        }
        m_owner = &ts;
        m_count = 1;
        ts.ownedMutexes.insert(this);
        // The abandoned state is reported to one new owner only and then forgotten.
        const bool abandoned = m_abandoned;
        m_abandoned = false;
        return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    }

    // A release in another process cannot call WakeWaiters here, so the file has to be tried again
    // at intervals. Zero means that no polling is needed.
    unsigned PollIntervalMs() const override { return m_fd >= 0 && !m_holdsFile ? 20 : 0; }

    void ReleaseProbe() override
    {
        if (m_fd >= 0 && m_holdsFile && !m_owner)
            UnlockFile(true);
    }

    bool Release(ThreadState& ts)
    {
        if (m_owner != &ts)
            return false;
        // Only the last of the nested releases frees the file and wakes others; two Acquires
        // followed by one Release leave the mutex owned.
        if (--m_count == 0) {
            m_owner = nullptr;
            ts.ownedMutexes.erase(this);
            if (m_fd >= 0)
                UnlockFile(true);
            WakeWaiters();
        }
        return true;
    }

    // The owning thread ended without releasing.
    void Abandon()
    {
        m_owner = nullptr;
        m_count = 0;
        m_abandoned = true;
        if (m_fd >= 0)
            UnlockFile(false); // keep our id in the file: another process sees it abandoned too
        WakeWaiters();
    }

private:
    bool TryLockFile()
    {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        m_holdsFile = true;
        // A holder writes its process id and clears it on release; an id left behind means the
        // holder died.
        char buf[32] = {};
        // One byte stays zero to end the string for atoi. An empty file means a clean release. If
        // it holds 4711 and this process is 5000, the last holder is gone and the next owner gets
        // WAIT_ABANDONED_0.
        const ssize_t n = ::pread(m_fd, buf, sizeof buf - 1, 0);
        if (n > 0 && std::atoi(buf) != ::getpid())
            m_abandoned = true;
        const std::string pid = std::to_string(::getpid());
        // Emptied first, since a shorter id would leave old digits behind: 52 written over 4711
        // would read 5211.
        if (::ftruncate(m_fd, 0) == 0)
            (void)::pwrite(m_fd, pid.data(), pid.size(), 0);
        return true;
    }

    void UnlockFile(bool clean)
    {
        // The id is cleared while the lock is still held; later, this could wipe the id of the
        // next holder.
        if (clean)
            (void)::ftruncate(m_fd, 0);
        ::flock(m_fd, LOCK_UN);
        m_holdsFile = false;
    }

    ThreadState* m_owner = nullptr;
    int m_count = 0;
    bool m_abandoned = false;
    int m_fd;
    bool m_holdsFile = false;
};

void AbandonMutexes(ThreadState& ts)
{
    for (KMutex* m : ts.ownedMutexes)
        m->Abandon();
    ts.ownedMutexes.clear();
}

} // namespace win::detail

namespace {

// Shared by its handles and the running thread, so closing the handle early does not destroy it.
// The suspend count, result and priority are used under CoreMutex once the thread has been
// started.
class KThread final : public KWaitable {
public:
    bool IsSignaled(const ThreadState&) const override { return finished; }
    std::shared_ptr<ThreadState> state;
    std::condition_variable resumeCv;
    DWORD suspendCount = 0;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
};

// Carries the exit code from ExitThread up to the thread body in CreateThread. Being an exception,
// it runs the destructors on its way, and a catch-all handler in between would stop it.
struct ThreadExitSignal {
    DWORD code;
};

// An empty name gives an unnamed object. If make returns null it has to set the last error itself.
// An existing object of the same kind yields a valid handle together with ERROR_ALREADY_EXISTS, so
// callers must look at both.
template <class T, class Make> HANDLE CreateNamed(LPCSTR name, Make make)
{
    if (!name || !*name) {
        auto obj = make();
        if (!obj)
            return nullptr;
        SetLastError(ERROR_SUCCESS);
        return AddHandle(obj);
    }
    bool existed = false;
    auto obj = FindOrCreateNamedObject(NormalizeObjectName(name), make, existed);
    if (!obj)
        return nullptr;
    if (!std::dynamic_pointer_cast<T>(obj)) {
        SetLastError(ERROR_INVALID_HANDLE); // the name belongs to an object of another kind
        return nullptr;
    }
    HANDLE h = AddHandle(obj);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// A missing name and a name held by another kind of object give the same error.
template <class T> HANDLE OpenNamed(LPCSTR name)
{
    auto obj = std::dynamic_pointer_cast<T>(FindNamedObject(NormalizeObjectName(name)));
    if (!obj) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return AddHandle(obj);
}

} // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    return CreateNamed<KEvent>(name, [&]() -> std::shared_ptr<KObject> {
        return std::make_shared<KEvent>(manualReset != 0, initialState != 0);
    });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name) { return OpenNamed<KEvent>(name); }

template <class F> static BOOL WithEvent(HANDLE h, F f)
{
    auto e = LookupHandleAs<KEvent>(h);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Set, Reset and Pulse take no lock of their own and depend on this one.
    std::lock_guard lock(CoreMutex());
    f(*e);
    return TRUE;
}

BOOL SetEvent(HANDLE h)
{
    return WithEvent(h, [](KEvent& e) { e.Set(); });
}
BOOL ResetEvent(HANDLE h)
{
    return WithEvent(h, [](KEvent& e) { e.Reset(); });
}
BOOL PulseEvent(HANDLE h)
{
    return WithEvent(h, [](KEvent& e) { e.Pulse(); });
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    std::string normalized = NormalizeObjectName(name);
    HANDLE h = CreateNamed<KMutex>(name, [&]() -> std::shared_ptr<KObject> {
        if (normalized.empty())
            return std::make_shared<KMutex>();
        const std::string dir = LockDirectory();
        if (dir.empty()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        const std::string path = dir + "/" + LockFileName(normalized);
        // The file lock belongs to the open file, so a started program that inherited the
        // descriptor could keep it locked; O_CLOEXEC prevents that.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        return std::make_shared<KMutex>(fd);
    });
    // Ownership is asked for only if the object is new in this process. The wait of 0 ms then
    // tries the file lock: success or an abandoned mutex makes the caller the owner, while a
    // timeout still returns a usable handle.
    if (h && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        // Held by another process: it exists there, and this caller does not own it.
        const DWORD r = WaitForSingleObject(h, 0);
        SetLastError(r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    }
    return h;
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR name) { return OpenNamed<KMutex>(name); }

BOOL ReleaseMutex(HANDLE h)
{
    auto m = LookupHandleAs<KMutex>(h);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ThreadState& ts = CurrentThread();
    std::lock_guard lock(CoreMutex());
    if (!m->Release(ts)) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamed<KSemaphore>(
        name, [&]() -> std::shared_ptr<KObject> { return std::make_shared<KSemaphore>(initialCount, maximumCount); });
}

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LONG* previousCount)
{
    auto s = LookupHandleAs<KSemaphore>(h);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(CoreMutex());
    if (!s->Release(releaseCount, previousCount)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    WaitRequest request;
    request.handles = handles;
    request.count = count;
    request.waitAll = waitAll != 0;
    request.timeoutMs = ms;
    // The request is refused here, so WaitCore is not called with an empty list.
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitCore(request);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    DWORD* threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto kt = std::make_shared<KThread>();
    // Made by the calling thread, so the id is known before the new thread runs; that thread
    // adopts the state as its first step.
    kt->state = NewThreadState();
    kt->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    if (threadId)
        *threadId = kt->state->tid;
    HANDLE h = AddHandle(kt);
    try {
        std::thread([kt, start, param]() {
            AdoptThreadState(kt->state);
            {
                std::unique_lock lock(CoreMutex());
                // A thread created suspended waits here until ResumeThread brings the count to 0;
                // otherwise the count is 0 already and it goes straight on.
                kt->resumeCv.wait(lock, [&] { return kt->suspendCount == 0; });
            }
            DWORD code = 0;
            try {
                code = start(param);
            } catch (const ThreadExitSignal& exit) {
                code = exit.code;
            }
            // The handle signals only after the thread has let go of its windows and mutexes.
            ThreadEnded(*kt->state);
            std::lock_guard lock(CoreMutex());
            // Code and flag change under one lock, so whoever sees the thread finished also sees
            // its exit code.
            kt->exitCode = code;
            kt->finished = true;
            kt->WakeWaiters();
        }).detach();
    } catch (const std::system_error&) {
        // The thread could not be started, so its handle is taken back before the error is set.
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return h;
}

DWORD ResumeThread(HANDLE h)
{
    auto kt = LookupHandleAs<KThread>(h);
    if (!kt) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard lock(CoreMutex());
    const DWORD previous = kt->suspendCount;
    // Returns the count from before the call: 1 means that this call let the thread run, 0 that it
    // was not suspended.
    if (kt->suspendCount > 0 && --kt->suspendCount == 0)
        kt->resumeCv.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE h, DWORD* exitCode)
{
    auto kt = LookupHandleAs<KThread>(h);
    if (!kt || !exitCode) {
        SetLastError(kt ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A thread that ends with the value of STILL_ACTIVE looks as if it were running; a wait on the
    // handle tells the two apart.
    std::lock_guard lock(CoreMutex());
    *exitCode = kt->finished ? kt->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetThreadId(HANDLE h)
{
    auto kt = LookupHandleAs<KThread>(h);
    return kt ? kt->state->tid : 0;
}

DWORD GetCurrentThreadId() { return CurrentThread().tid; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void ExitThread(DWORD exitCode) { throw ThreadExitSignal{exitCode}; }

BOOL SetThreadPriority(HANDLE h, int priority)
{
    auto kt = LookupHandleAs<KThread>(h);
    if (!kt)
        return FALSE;
    std::lock_guard lock(CoreMutex());
    kt->priority = priority; // recorded only: worker priorities are advisory here
    return TRUE;
}

int GetThreadPriority(HANDLE h)
{
    auto kt = LookupHandleAs<KThread>(h);
    if (!kt)
        return THREAD_PRIORITY_NORMAL;
    std::lock_guard lock(CoreMutex());
    return kt->priority;
}

// Valid only between InitializeCriticalSection and DeleteCriticalSection, which own the mutex
// behind impl. It is recursive, so a thread may enter again and must leave as often.
static std::recursive_mutex& CsMutex(CRITICAL_SECTION* cs) { return *static_cast<std::recursive_mutex*>(cs->impl); }

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->impl = new std::recursive_mutex; }
void DeleteCriticalSection(CRITICAL_SECTION* cs)
{
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}
void EnterCriticalSection(CRITICAL_SECTION* cs) { CsMutex(cs).lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return CsMutex(cs).try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { CsMutex(cs).unlock(); }

// Increment and decrement return the new value, whereas the two exchange functions return the old
// one.
LONG InterlockedIncrement(volatile LONG* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* v, LONG value) { return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin stores the current value in comparand, so the old value is
    // returned either way. If *v is 5, comparand 5 and exchange 7 store 7 and return 5; comparand
    // 4 leaves 5 and returns 5.
    __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD, BOOL,
                     DWORD options)
{
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both handles refer to the same object, so state such as a signal or a count is shared and
    // not copied. The new handle exists before the source is closed, which keeps the object alive.
    auto object = LookupHandle(source);
    if (!object)
        return FALSE;
    *target = AddHandle(std::move(object));
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(source);
    return TRUE;
}

namespace win {
bool IsEventHandle(HANDLE h) { return LookupHandleAs<KEvent>(h) != nullptr; }
} // namespace win
